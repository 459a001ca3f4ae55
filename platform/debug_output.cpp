#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace plat {

namespace {
std::mutex g_sinkLock;
DebugSink g_sink = nullptr;
void* g_sinkContext = nullptr;
std::atomic<bool> g_discard{false};
}  // namespace

void OutputDebugStringA(const char* text) {
  if (text == nullptr || g_discard.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(g_sinkLock);
  if (g_sink != nullptr) {
    g_sink(text, g_sinkContext);
    return;
  }
  std::fputs(text, stderr);
}

void SetDebugSink(DebugSink sink, void* context) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  g_sink = sink;
  g_sinkContext = context;
  g_discard.store(false, std::memory_order_relaxed);
}

void DiscardDebugOutput() {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  g_sink = nullptr;
  g_sinkContext = nullptr;
  g_discard.store(true, std::memory_order_relaxed);
}

bool DebugOutputWanted() { return !g_discard.load(std::memory_order_relaxed); }

struct DebugCapture::State {
  mutable std::mutex lock;
  std::vector<std::string> lines;
};

DebugCapture::DebugCapture() : state_(new State) { SetDebugSink(&DebugCapture::Collect, state_); }

DebugCapture::~DebugCapture() {
  SetDebugSink(nullptr, nullptr);
  delete state_;
}

void DebugCapture::Collect(const char* text, void* context) {
  auto* state = static_cast<State*>(context);
  std::lock_guard<std::mutex> guard(state->lock);
  state->lines.emplace_back(text);
}

std::vector<std::string> DebugCapture::Lines() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->lines;
}

std::string DebugCapture::All() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  std::string all;
  for (const auto& line : state_->lines) all += line;
  return all;
}

void DebugCapture::Clear() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->lines.clear();
}

}  // namespace plat
