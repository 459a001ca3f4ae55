// The SIP module's SDP model: descriptions from a peer are outside input,
// so a media line with an unusable port or payload number is no media, and
// a description without a connection address has none; the offers and
// answers the module writes, read back.
#include "modules/sip/sdp_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Sdp(const std::string& media, const std::string& conn = "c=IN IP4 127.0.0.5\r\n",
                const std::string& attrs = "a=rtpmap:8 PCMA/8000\r\na=rtpmap:97 telephone-event/8000\r\n") {
  return "v=0\r\no=- 1 1 IN IP4 127.0.0.5\r\ns=-\r\n" + conn + "t=0 0\r\n" + media + attrs;
}

bool AnyPayload(int32_t, int32_t pt) { return pt == 8 || pt == 0; }

}  // namespace

TEST(SdpModelTest, APeersDescriptionIsReadOnlyWhenItsMediaAndAddressAreUsable) {
  struct Case {
    const char* what;
    std::string text;
    bool media, connection;
    int32_t port;
  } cases[] = {
      {"plain", Sdp("m=audio 4000 RTP/AVP 8 97\r\n"), true, true, 4000},
      {"port 0", Sdp("m=audio 0 RTP/AVP 8\r\n"), false, true, 0},
      {"port 65536", Sdp("m=audio 65536 RTP/AVP 8\r\n"), false, true, 0},
      {"port not a number", Sdp("m=audio 40x0 RTP/AVP 8\r\n"), false, true, 0},
      {"payload 128", Sdp("m=audio 4000 RTP/AVP 8 128\r\n"), false, true, 0},
      {"payload -1", Sdp("m=audio 4000 RTP/AVP -1\r\n"), false, true, 0},
      {"no c-line", Sdp("m=audio 4000 RTP/AVP 8\r\n", ""), true, false, 4000},
      {"c-line in the media", Sdp("m=audio 4000 RTP/AVP 8\r\nc=IN IP4 127.0.0.9\r\n", ""), true, true, 4000},
  };
  for (const Case& c : cases) {
    auto d = sipmod::ParseSdp(c.text);
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->Media() != nullptr, c.media) << c.what;
    EXPECT_EQ(d->Connection() != nullptr, c.connection) << c.what;
    if (c.media) {
      EXPECT_EQ(d->port, c.port) << c.what;
    }
  }
  EXPECT_EQ(sipmod::ParseSdp("m=audio 4000 RTP/AVP 8\r\n"), nullptr) << "no v=0: no SDP";
  auto d = sipmod::ParseSdp(Sdp("m=audio 4000 RTP/AVP 8 97\r\n", "c=IN IP4 127.0.0.5\r\n",
                                "a=rtpmap:8 PCMA/8000\r\na=rtpmap:97 telephone-event/8000\r\na=sendonly\r\n"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->address, "127.0.0.5");
  EXPECT_EQ(d->payloads, (std::vector<int32_t>{8, 97}));
  EXPECT_EQ(d->telEventPayload, 97);
  EXPECT_EQ(d->direction, 1);
}

TEST(SdpModelTest, OffersAndAnswersReadBackAsWritten) {
  auto offer = sipmod::ParseSdp(sipmod::BuildOffer("127.0.0.1", 30000, {8, 0, 18}, false));
  ASSERT_NE(offer, nullptr);
  ASSERT_NE(offer->Media(), nullptr);
  EXPECT_EQ(offer->port, 30000);
  EXPECT_EQ(offer->address, "127.0.0.1");
  EXPECT_EQ(offer->payloads, (std::vector<int32_t>{8, 0, 18, 101}));
  EXPECT_EQ(offer->telEventPayload, 101);
  EXPECT_EQ(offer->direction, 0);

  auto remote = sipmod::ParseSdp(Sdp("m=audio 4000 RTP/AVP 18 8 97\r\n", "c=IN IP4 127.0.0.5\r\n",
                                     "a=rtpmap:8 PCMA/8000\r\na=rtpmap:97 telephone-event/8000\r\na=recvonly\r\n"));
  ASSERT_NE(remote, nullptr);
  auto answer = sipmod::ParseSdp(sipmod::BuildAnswer(*remote, "127.0.0.1", 30002, &AnyPayload, 0, false));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->payloads, (std::vector<int32_t>{8, 97})) << "the first supported, the offer's events";
  EXPECT_EQ(answer->direction, 1) << "receive-only answered send-only";
  EXPECT_EQ(answer->port, 30002);
  auto unsupported = sipmod::ParseSdp(Sdp("m=audio 4000 RTP/AVP 3 97\r\n"));
  ASSERT_NE(unsupported, nullptr);
  EXPECT_EQ(sipmod::BuildAnswer(*unsupported, "127.0.0.1", 30002, &AnyPayload, 0, false), "");
}
