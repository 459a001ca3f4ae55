#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ini_fixture.h"

namespace {

using plat::GetPrivateProfileIntA;
using plat::GetPrivateProfileStringA;
using plat::WritePrivateProfileStringA;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReadString(const char* section, const char* key, const char* def, const std::string& path,
                       uint32_t size = 256) {
  std::vector<char> buf(size + 1, '#');
  uint32_t n = GetPrivateProfileStringA(section, key, def, buf.data(), size, path.c_str());
  EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
  EXPECT_EQ(n, strlen(buf.data()));
  return std::string(buf.data(), n);
}

// Every reading rule, one case each: the file text, what is asked, and what
// must come back. kInt cases read with GetPrivateProfileIntA.
enum Read { kText, kInt };
struct ReadCase {
  const char* rule;
  const char* file;
  const char* section;
  const char* key;
  Read read;
  const char* def;  // for kText
  int32_t int_def;  // for kInt
  uint32_t size;    // kText buffer size
  const char* text;
  uint32_t number;
};

const ReadCase kReadCases[] = {
    {"plain value", "[S]\nk=v\n", "S", "k", kText, "d", 0, 64, "v", 0},
    {"section name holds '='", "[BoardId=0]\nBoardModel=5\n", "BoardId=0", "BoardModel", kInt, "", -7, 0, "", 5},
    {"other '=' section not taken", "[BoardId=0]\nx=1\n[BoardId=1]\nx=2\n", "BoardId=1", "x", kInt, "", -7, 0, "", 2},
    {"key name holds brackets", "[T]\nAppCh[3]=2,7\n", "T", "AppCh[3]", kText, "", 0, 64, "2,7", 0},
    {"key name holds dash", "[PcmInfo]\nCRC-4[0]=1\n", "PcmInfo", "CRC-4[0]", kInt, "", 9, 0, "", 1},
    {"section case ignored", "[SystemConfig]\nk=v\n", "SYSTEMCONFIG", "k", kText, "d", 0, 64, "v", 0},
    {"key case ignored", "[S]\nMaxBoard=3\n", "s", "maxboard", kInt, "", 0, 0, "", 3},
    {"blanks trimmed", "  [ S ]  \n \t key \t=\t  value here \t\n", "S", "key", kText, "", 0, 64, "value here", 0},
    {"double quotes removed", "[S]\nk = \" a b \"\n", "S", "k", kText, "", 0, 64, " a b ", 0},
    {"single quotes removed", "[S]\nk='x'\n", "S", "k", kText, "", 0, 64, "x", 0},
    {"unmatched quotes kept", "[S]\nk=\"x'\n", "S", "k", kText, "", 0, 64, "\"x'", 0},
    {"lone quote kept", "[S]\nk=\"\n", "S", "k", kText, "", 0, 64, "\"", 0},
    {"quoted number", "[S]\nk=\"42\"\n", "S", "k", kInt, "", 0, 0, "", 42},
    {"comment line ignored", "[S]\n;k=1\n  ; k=2\nk=3\n", "S", "k", kInt, "", 0, 0, "", 3},
    {"commented key absent", "[S]\n; k=1\n", "S", "k", kText, "def", 0, 64, "def", 0},
    {"';' after a value kept", "[S]\nk=abc ; note\n", "S", "k", kText, "", 0, 64, "abc ; note", 0},
    {"';' after a number", "[S]\nk=12;note\n", "S", "k", kInt, "", 0, 0, "", 12},
    {"CRLF", "[S]\r\nk=v\r\nn=5\r\n", "S", "k", kText, "", 0, 64, "v", 0},
    {"CRLF number", "[S]\r\nk=v\r\nn=5\r\n", "S", "n", kInt, "", 0, 0, "", 5},
    {"no final line end", "[S]\nk=last", "S", "k", kText, "", 0, 64, "last", 0},
    {"byte-order mark skipped", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", kText, "", 0, 64, "v", 0},
    {"absent key gives default", "[S]\nk=v\n", "S", "other", kText, "dflt", 0, 64, "dflt", 0},
    {"absent key null default", "[S]\nk=v\n", "S", "other", kText, nullptr, 0, 64, "", 0},
    {"absent section gives default", "[S]\nk=v\n", "T", "k", kText, "dflt", 0, 64, "dflt", 0},
    {"absent int gives default", "[S]\nk=v\n", "S", "other", kInt, "", -1, 0, "", 4294967295u},
    {"empty value gives empty", "[S]\nk=\n", "S", "k", kText, "dflt", 0, 64, "", 0},
    {"blank value gives empty", "[S]\nk=   \n", "S", "k", kText, "dflt", 0, 64, "", 0},
    {"empty quotes give empty", "[S]\nk=\"\"\n", "S", "k", kText, "dflt", 0, 64, "", 0},
    {"empty int gives 0", "[S]\nk=\n", "S", "k", kInt, "", 77, 0, "", 0},
    {"value cut to buffer", "[S]\nk=abcdefgh\n", "S", "k", kText, "", 0, 4, "abc", 0},
    {"default cut to buffer", "[S]\n", "S", "k", kText, "abcdefgh", 0, 5, "abcd", 0},
    {"buffer of one", "[S]\nk=abc\n", "S", "k", kText, "", 0, 1, "", 0},
    {"digits up to non-digit", "[S]\nk=55zz\n", "S", "k", kInt, "", 0, 0, "", 55},
    {"no digits", "[S]\nk=abc\n", "S", "k", kInt, "", 9, 0, "", 0},
    {"blanks then sign", "[S]\nk=  -12\n", "S", "k", kInt, "", 0, 0, "", static_cast<uint32_t>(-12)},
    {"plus sign", "[S]\nk=+8\n", "S", "k", kInt, "", 0, 0, "", 8},
    {"minus one unsigned", "[S]\nk=-1\n", "S", "k", kInt, "", 0, 0, "", 4294967295u},
    {"sign alone", "[S]\nk=-\n", "S", "k", kInt, "", 5, 0, "", 0},
    {"blank after sign stops", "[S]\nk=- 5\n", "S", "k", kInt, "", 5, 0, "", 0},
    {"hex prefix is 0", "[S]\nk=0x10\n", "S", "k", kInt, "", 5, 0, "", 0},
    {"largest unsigned", "[S]\nk=4294967295\n", "S", "k", kInt, "", 0, 0, "", 4294967295u},
    {"too large stops growing", "[S]\nk=99999999999999999999999\n", "S", "k", kInt, "", 0, 0, "", 4294967295u},
    {"too small stops growing", "[S]\nk=-99999999999999999999\n", "S", "k", kInt, "", 0, 0, "", 0x80000000u},
    {"first key wins", "[S]\nk=1\nK=2\n", "S", "k", kInt, "", 0, 0, "", 1},
    {"first section wins", "[S]\nk=1\n[s]\nk=2\n", "S", "k", kInt, "", 0, 0, "", 1},
    {"second section not searched", "[S]\na=1\n[S]\nk=2\n", "S", "k", kInt, "", 6, 0, "", 6},
    {"key before any section", "k=1\n[S]\n", "S", "k", kInt, "", 6, 0, "", 6},
    {"key of next section", "[S]\n[T]\nk=1\n", "S", "k", kText, "none", 0, 64, "none", 0},
    {"line without '='", "[S]\nk\n", "S", "k", kText, "none", 0, 64, "none", 0},
    {"header without ']'", "[S]\n[T\nk=1\n", "S", "k", kInt, "", 0, 0, "", 1},
    {"text after ']' ignored", "[S] trailing\nk=1\n", "S", "k", kInt, "", 0, 0, "", 1},
    {"value holds '='", "[S]\nk=a=b\n", "S", "k", kText, "", 0, 64, "a=b", 0},
    {"asked names trimmed", "[S]\nk=v\n", " S ", " k ", kText, "", 0, 64, "v", 0},
};

TEST(IniRead, EveryRule) {
  vxqtest::TempDir dir;
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.rule);
    std::string path = dir.Write("case.ini", c.file);
    if (c.read == kText) {
      EXPECT_EQ(ReadString(c.section, c.key, c.def, path, c.size), c.text);
    } else {
      EXPECT_EQ(GetPrivateProfileIntA(c.section, c.key, c.int_def, path.c_str()), c.number);
    }
  }
}

TEST(IniRead, MissingOrUnusableFileGivesDefault) {
  vxqtest::TempDir dir;
  std::string absent = dir.Path() + "/absent.ini";
  EXPECT_EQ(ReadString("S", "k", "dflt", absent), "dflt");
  EXPECT_EQ(GetPrivateProfileIntA("S", "k", 13, absent.c_str()), 13u);
  EXPECT_EQ(ReadString("S", "k", "dflt", dir.Path()), "dflt");  // a folder
  EXPECT_EQ(GetPrivateProfileIntA("S", "k", 13, nullptr), 13u);
  char buf[8] = "x";
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "dflt", buf, 0, absent.c_str()), 0u);
  EXPECT_STREQ(buf, "x");  // size 0: nothing written
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "dflt", nullptr, 8, absent.c_str()), 0u);
}

TEST(IniRead, NullSectionOrKeyListsNames) {
  vxqtest::TempDir dir;
  std::string path = dir.Write("list.ini", "[A]\nx=1\n; c=0\ny=2\nX=3\n[B]\nz=1\n[a]\nw=1\n");
  char buf[64];
  uint32_t n = GetPrivateProfileStringA(nullptr, "ignored", "d", buf, sizeof buf, path.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("A\0B\0", 5));
  n = GetPrivateProfileStringA("a", nullptr, "d", buf, sizeof buf, path.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("x\0y\0", 5));
  // Cut lists still end with two zeros.
  n = GetPrivateProfileStringA("A", nullptr, "d", buf, 3, path.c_str());
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(std::string(buf, 3), std::string("x\0\0", 3));
  n = GetPrivateProfileStringA("A", nullptr, "d", buf, 4, path.c_str());
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buf, 4), std::string("x\0\0\0", 4));
  n = GetPrivateProfileStringA("none", nullptr, "d", buf, sizeof buf, path.c_str());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], '\0');
}

TEST(IniWrite, RoundTripKeepsOtherLines) {
  vxqtest::TempDir dir;
  std::string path = dir.Path() + "/new.ini";

  // Creating file, section and key.
  ASSERT_TRUE(WritePrivateProfileStringA("SystemConfig", "MaxBoard", "2", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("SystemConfig", "LogMode", "0", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("BoardId=0", "AppCh[3]", "1,2", path.c_str()));
  EXPECT_EQ(ReadFile(path), "[SystemConfig]\nMaxBoard=2\nLogMode=0\n\n[BoardId=0]\nAppCh[3]=1,2\n");
  EXPECT_EQ(GetPrivateProfileIntA("systemconfig", "maxboard", 0, path.c_str()), 2u);
  EXPECT_EQ(ReadString("BoardId=0", "AppCh[3]", "", path), "1,2");

  // Replacing in place keeps comments, blank lines and the order; CRLF becomes LF.
  path = dir.Write("edit.ini",
                   "; top comment\r\n[A]\r\nx = 1 ; kept\r\n; inner\r\ny=2\r\n\r\n[B]\r\nz=3\r\n[A]\r\nx=9\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("a", "X", "5", path.c_str()));
  EXPECT_EQ(ReadFile(path), "; top comment\n[A]\nX=5\n; inner\ny=2\n\n[B]\nz=3\n[A]\nx=9\n");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "w", "new", path.c_str()));  // after the last key of the first [A]
  EXPECT_EQ(ReadFile(path), "; top comment\n[A]\nX=5\n; inner\ny=2\nw=new\n\n[B]\nz=3\n[A]\nx=9\n");

  // Values that would not read back as written are quoted.
  for (const char* value : {"  padded  ", "\"quoted\"", "'single'", "", "a ; b", "x\"y"}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(WritePrivateProfileStringA("B", "v", value, path.c_str()));
    EXPECT_EQ(ReadString("B", "v", "dflt", path), value);
  }
  ASSERT_TRUE(WritePrivateProfileStringA("B", "v", nullptr, path.c_str()));
  EXPECT_EQ(ReadFile(path), "; top comment\n[A]\nX=5\n; inner\ny=2\nw=new\n\n[B]\nz=3\n[A]\nx=9\n");

  // Removing a key takes every line of it in the section.
  path = dir.Write("remove.ini", "[A]\nk=1\nk=2\nj=3\n\n[B]\nk=4\n");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "K", nullptr, path.c_str()));
  EXPECT_EQ(ReadFile(path), "[A]\nj=3\n\n[B]\nk=4\n");
  EXPECT_EQ(ReadString("A", "k", "gone", path), "gone");

  // Removing a section keeps its neighbours.
  ASSERT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, path.c_str()));
  EXPECT_EQ(ReadFile(path), "[B]\nk=4\n");
  ASSERT_TRUE(WritePrivateProfileStringA("B", nullptr, "ignored", path.c_str()));
  EXPECT_EQ(ReadFile(path), "");

  // Removing what is not there changes nothing and creates nothing.
  std::string none = dir.Path() + "/none.ini";
  EXPECT_TRUE(WritePrivateProfileStringA("A", "k", nullptr, none.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("A", nullptr, nullptr, none.c_str()));
  struct stat st;
  EXPECT_NE(stat(none.c_str(), &st), 0);
}

// Found by fuzzing: a value on a line ending in CR CR LF kept one CR until
// a write of another key rewrote the line ends, and then lost it.
TEST(IniWrite, StrayCarriageReturnsBeforeTheLineEndAreNoPartOfTheValue) {
  vxqtest::TempDir dir;
  std::string path = dir.Write("cr.ini", "[A]\r\nk=0t\r\r\nj=1\r\nlast=x\r\r");
  EXPECT_EQ(ReadString("A", "k", "", path), "0t");
  EXPECT_EQ(ReadString("A", "last", "", path), "x");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "j", "2", path.c_str()));
  EXPECT_EQ(ReadString("A", "k", "", path), "0t");
  EXPECT_EQ(ReadString("A", "j", "", path), "2");
  EXPECT_EQ(ReadString("A", "last", "", path), "x");
}

TEST(IniWrite, KeepsPermissionsAndRefusesWhatCannotReadBack) {
  vxqtest::TempDir dir;
  std::string path = dir.Write("p.ini", "[S]\nk=1\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "2", path.c_str()));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  struct Refused {
    const char* section;
    const char* key;
    const char* value;
  };
  for (const Refused& r :
       {Refused{"S", "k", "1\n[X]\nk=2"}, Refused{"S", "k", "a\rb"}, Refused{"S\n", "k", "1"}, Refused{"S]x", "k", "1"},
        Refused{"  ", "k", "1"}, Refused{"S", "a=b", "1"}, Refused{"S", "[k]", "1"}, Refused{"S", ";k", "1"},
        Refused{"S", " ", "1"}, Refused{nullptr, "k", "1"}}) {
    EXPECT_FALSE(WritePrivateProfileStringA(r.section, r.key, r.value, path.c_str()));
  }
  EXPECT_EQ(ReadFile(path), "[S]\nk=2\n");
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "1", nullptr));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "1", (dir.Path() + "/no/such/dir.ini").c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "1", dir.Path().c_str()));  // a folder
}

TEST(IniWrite, ConcurrentWritersLoseNothing) {
  vxqtest::TempDir dir;
  std::string path = dir.Path() + "/c.ini";
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t, &path] {
      for (int i = 0; i < 25; ++i) {
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
        WritePrivateProfileStringA("S", key.c_str(), std::to_string(i).c_str(), path.c_str());
      }
    });
  }
  for (std::thread& w : writers) w.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 25; ++i) {
      std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
      EXPECT_EQ(GetPrivateProfileIntA("S", key.c_str(), -1, path.c_str()), static_cast<uint32_t>(i)) << key;
    }
  }
}

}  // namespace

// Lookups reuse a parsed copy of the file; any change to the file made by
// another writer (same size, same second) must still be seen at once.
TEST(IniRead, ChangesByOtherWritersAreSeenAtOnce) {
  vxqtest::TempDir dir;
  std::string path = dir.Write("a.ini", "[S]\nKey=111\n");
  EXPECT_EQ(111u, plat::GetPrivateProfileIntA("S", "Key", 0, path.c_str()));
  for (int value = 222; value <= 999; value += 111) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[S]\nKey=" << value << "\n";
    EXPECT_EQ(static_cast<uint32_t>(value), plat::GetPrivateProfileIntA("S", "Key", 0, path.c_str()));
  }
  std::string other = dir.Write("b.ini", "[S]\nKey=5\n");
  std::rename(other.c_str(), path.c_str());
  EXPECT_EQ(5u, plat::GetPrivateProfileIntA("S", "Key", 0, path.c_str()));
  std::remove(path.c_str());
  EXPECT_EQ(7u, plat::GetPrivateProfileIntA("S", "Key", 7, path.c_str()));
}
