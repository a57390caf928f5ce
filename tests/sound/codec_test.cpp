// The codec service: decoder choice by format tag, queries, and the block-align, end and start flags of a
// conversion stream, checked against libavcodec's own one-shot decode, and the first block of each codec
// against libavcodec called here directly with a set-up of the test's own.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "lib/wav_writer.h"
#include "platform/bytes.h"
#include "platform/codec.h"

namespace plat {
namespace {

using Bytes = std::vector<uint8_t>;

// An encoded sound ready to be decoded in different ways. Encode fills it: format is the wave
// format block, data the encoded bytes, and reference the one-shot decode that Stream's output
// must equal byte for byte. block repeats the block align stored at offset 12 of format, so the
// tests cut the data by what the encoder wrote rather than by what they asked for.
struct Fixture {
  Bytes format, data, reference;
  uint32_t block = 0;
};

// Encodes generated samples and at once decodes them whole into reference with the same channel
// count. The checks are EXPECT because ASSERT cannot be used in a function that returns a value;
// after a failure the fixture still comes back, perhaps incomplete.
Fixture Encode(CodecEncoder e, int channels, uint32_t rate, uint32_t frames, uint32_t blockAlign = 0) {
  Fixture f;
  const auto pcm = kesttools::Pcm16Samples(static_cast<uint16_t>(channels), frames, 3);
  EXPECT_EQ(CodecEncodePcm16(e, pcm.data(), frames, channels, rate, blockAlign, f.format, f.data),
            CodecStatus::Ok);
  EXPECT_EQ(
      CodecDecodeAll(f.format.data(), f.format.size(), f.data.data(), f.data.size(), channels, f.reference),
      CodecStatus::Ok);
  f.block = LoadU16(f.format.data() + 12);
  return f;
}

// Stream and the tests use this as the conversion target: tag 1, 16 bits, in the 18-byte form of
// the format block.
Bytes Pcm16Target(int channels, uint32_t rate) {
  return kesttools::WavFormat(1, static_cast<uint16_t>(channels), rate, 16, 18);
}

// The offsets read here are those of WAVEFORMATEX: 0 tag, 2 channels, 12 block align, 14 bits per
// sample, 16 count of codec bytes, 18 the first codec byte. The reference covers whole blocks, so
// it is longer than the input: 5 × 1012 = 5060 frames for 5000 encoded, at 4 bytes a stereo frame.
TEST(Codec, EncodedFixturesHaveTheirWaveFormats) {
  const Fixture ms = Encode(CodecEncoder::MsAdpcm, 2, 44100, 5000, 1024);
  EXPECT_EQ(LoadU16(ms.format.data()), 2);
  EXPECT_EQ(LoadU16(ms.format.data() + 2), 2);
  EXPECT_EQ(ms.block, 1024u);
  EXPECT_EQ(LoadU16(ms.format.data() + 14), 4);
  EXPECT_EQ(ms.format.size(), 18u + LoadU16(ms.format.data() + 16));
  EXPECT_EQ(ms.data.size() % 1024, 0u);
  // Samples per block: (1024 − 7 × 2) × 2 / 2 + 2 = 1012; 5000 frames pad to 5 blocks.
  EXPECT_EQ(ms.reference.size(), 5u * 1012 * 4);
  const Fixture ima = Encode(CodecEncoder::ImaAdpcm, 1, 22050, 3000, 512);
  EXPECT_EQ(LoadU16(ima.format.data()), 0x11);
  EXPECT_EQ(ima.block, 512u);
  // IMA ADPCM carries two codec bytes, the samples per block. Each mono block starts with 4 bytes
  // that already hold one sample, and each byte after them holds two.
  EXPECT_EQ(LoadU16(ima.format.data() + 16), 2);
  EXPECT_EQ(LoadU16(ima.format.data() + 18), 1017);  // (512 − 4) × 2 + 1
}

// With no target given, the query answers only whether the format block is well formed and a
// decoder takes its tag and bits. PCM is accepted at 8 and 16 bits but not at 12.
TEST(Codec, QueryByTag) {
  const struct {
    uint16_t tag, bits;
    uint32_t size;
    CodecStatus expected;
  } cases[] = {
      {1, 8, 16, CodecStatus::Ok},
      {1, 16, 18, CodecStatus::Ok},
      {1, 12, 18, CodecStatus::NoDriver},
      {2, 4, 18, CodecStatus::Ok},
      {0x11, 4, 20, CodecStatus::Ok},
      {6, 8, 18, CodecStatus::Ok},
      {7, 8, 18, CodecStatus::Ok},
      {0x55, 0, 18, CodecStatus::Ok},
      {0x7777, 4, 18, CodecStatus::NoDriver},
      {2, 4, 15, CodecStatus::BadArgument},
  };
  for (const auto& c : cases) {
    // The block is built with at least 16 bytes even for the row of size 15, so only the size
    // passed to the query is too short, not the memory behind it.
    Bytes f = kesttools::WavFormat(c.tag, 1, 22050, c.bits, std::max<uint32_t>(c.size, 16));
    // The two bytes at offset 18 exist only because the 0x11 row asks for 20 bytes.
    if (c.tag == 0x11) StoreU16(f.data() + 18, 1017);
    if (c.tag == 2 || c.tag == 0x11) StoreU16(f.data() + 12, 256);
    EXPECT_EQ(CodecQuery(f.data(), c.size, nullptr, 0), c.expected) << c.tag << " " << c.bits;
  }
  // Codec bytes said to lie past the block.
  Bytes f = kesttools::WavFormat(2, 1, 22050, 4, 20);
  // A block of 20 bytes has room for 2 codec bytes after the first 18; a count of 3 would reach to
  // byte 21.
  StoreU16(f.data() + 16, 3);
  EXPECT_EQ(CodecQuery(f.data(), f.size(), nullptr, 0), CodecStatus::BadArgument);
}

// The source is mono at 22050 Hz. A conversion may turn it into stereo, but may not change the
// rate, and the target must be 16-bit PCM with one or two channels.
TEST(Codec, QueryTargets) {
  const Fixture ms = Encode(CodecEncoder::MsAdpcm, 1, 22050, 100);
  const struct {
    Bytes target;
    CodecStatus expected;
  } cases[] = {
      {Pcm16Target(1, 22050), CodecStatus::Ok},
      {Pcm16Target(2, 22050), CodecStatus::Ok},
      {Pcm16Target(1, 44100), CodecStatus::NotPossible},
      {kesttools::WavFormat(1, 1, 22050, 8, 18), CodecStatus::NotPossible},
      {kesttools::WavFormat(2, 1, 22050, 16, 18), CodecStatus::NotPossible},
      {kesttools::WavFormat(1, 3, 22050, 16, 18), CodecStatus::NotPossible},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodecQuery(ms.format.data(), ms.format.size(), c.target.data(), c.target.size()), c.expected);
  }
  // The suggestion keeps the source's channels and rate, and is compared as a whole 18-byte block,
  // its codec byte count included.
  Bytes suggested;
  ASSERT_EQ(CodecSuggest(ms.format.data(), ms.format.size(), suggested), CodecStatus::Ok);
  EXPECT_EQ(suggested, Pcm16Target(1, 22050));
}

// Converts a whole fixture through one stream in source pieces of `piece` bytes with the given output room.
Bytes Stream(const Fixture& f, int channels, uint32_t piece, uint32_t room) {
  // The target has the fixture's own channels and rate, since the reference was decoded that way
  // and the two are compared directly.
  CodecStream s;
  const Bytes target = Pcm16Target(channels, LoadU32(f.format.data() + 4));
  EXPECT_EQ(s.Open(f.format.data(), f.format.size(), target.data(), target.size()), CodecStatus::Ok);
  // held keeps the source bytes that Convert has not taken yet. They are offered again in front of
  // the next piece, as a caller reading from a file would do.
  Bytes out, buf(room), held;
  size_t at = 0;
  // The bound turns a stream that never drains into a failed comparison instead of a hang. The
  // smallest pieces and rooms need several thousand rounds, well below it.
  for (int guard = 0; guard < 100000; ++guard) {
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(piece, f.data.size() - at));
    held.insert(held.end(), f.data.begin() + static_cast<long>(at),
                f.data.begin() + static_cast<long>(at + take));
    at += take;
    // Once the last byte has been appended, take is 0 in later rounds and the end flag stays set,
    // so the loop goes on only to drain output that did not fit into the room.
    const bool end = at == f.data.size();
    uint32_t used = 0, got = 0;
    EXPECT_EQ(s.Convert(held.data(), static_cast<uint32_t>(held.size()), used, buf.data(), room, got,
                        end ? kCodecEnd : kCodecBlockAlign),
              CodecStatus::Ok);
    // Before the end only whole blocks may be taken. At the end this is not checked, because the
    // last block may be cut short.
    if (!end) {
      EXPECT_EQ(used % f.block, 0u);
    }
    held.erase(held.begin(), held.begin() + used);
    out.insert(out.end(), buf.begin(), buf.begin() + got);
    // All three conditions are needed. With pieces of one byte many calls before the end give no
    // output, and at the end a small room can leave source or decoded samples waiting.
    if (end && got == 0 && held.empty()) break;
  }
  return out;
}

TEST(Codec, StreamMatchesOneShotDecode) {
  const Fixture cases[] = {
      Encode(CodecEncoder::MsAdpcm, 2, 44100, 6000, 1024),
      Encode(CodecEncoder::MsAdpcm, 1, 22050, 4000, 256),
      Encode(CodecEncoder::ImaAdpcm, 2, 22050, 5000, 1024),
      Encode(CodecEncoder::ImaAdpcm, 1, 44100, 3000, 0),
      Encode(CodecEncoder::ALaw, 2, 22050, 3000),
      Encode(CodecEncoder::MuLaw, 1, 44100, 3001),
  };
  for (const Fixture& f : cases) {
    const int channels = LoadU16(f.format.data() + 2);
    SCOPED_TRACE(std::to_string(LoadU16(f.format.data())) + "/" + std::to_string(channels));
    // The pieces fall below, on and just beside block boundaries, and the last one exceeds the
    // whole data. A room of 4 bytes is a single stereo frame, so the stream has to keep the rest
    // of a decoded block between calls; 1000 bytes cut a block at an odd place, and 1 << 22 holds
    // everything.
    for (const uint32_t piece : {1u, 100u, f.block, f.block + 1, 3 * f.block - 1, 1u << 20}) {
      for (const uint32_t room : {4u, 1000u, 1u << 22}) {
        EXPECT_EQ(Stream(f, channels, piece, room), f.reference) << piece << " " << room;
      }
    }
  }
}

// Decodes one packet with libavcodec, set up here from the wave format block alone; interleaved 16-bit
// little-endian samples.
Bytes DirectDecode(const Bytes& format, const uint8_t* packet, size_t size) {
  // Only tags 2, 0x11, 6 and 7 may come in here: whatever is not one of the first three is decoded
  // as mu-law.
  const uint16_t tag = LoadU16(format.data());
  const int channels = LoadU16(format.data() + 2);
  const AVCodecID id = tag == 2      ? AV_CODEC_ID_ADPCM_MS
                       : tag == 0x11 ? AV_CODEC_ID_ADPCM_IMA_WAV
                       : tag == 6    ? AV_CODEC_ID_PCM_ALAW
                                     : AV_CODEC_ID_PCM_MULAW;
  Bytes out;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) {
    ADD_FAILURE() << "no decoder for tag " << tag;
    return out;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // libavcodec reads these fields when the context is opened, so they are set before
  // avcodec_open2.
  av_channel_layout_default(&ctx->ch_layout, channels);
  ctx->sample_rate = static_cast<int>(LoadU32(format.data() + 4));
  ctx->block_align = LoadU16(format.data() + 12);
  ctx->bits_per_coded_sample = LoadU16(format.data() + 14);
  if (format.size() > 18) {
    const size_t extra = format.size() - 18;
    // libavcodec requires zeroed padding behind extradata and an allocation from its own
    // allocator, because avcodec_free_context frees the buffer together with the context.
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx->extradata, format.data() + 18, extra);
    ctx->extradata_size = static_cast<int>(extra);
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
  EXPECT_EQ(av_new_packet(pkt, static_cast<int>(size)), 0);
  std::memcpy(pkt->data, packet, size);
  EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
  // The null packet starts draining: the decoder hands out what it still holds and then reports
  // the end, which stops the loop below.
  EXPECT_EQ(avcodec_send_packet(ctx, nullptr), 0);
  while (avcodec_receive_frame(ctx, frame) == 0) {
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    EXPECT_EQ(av_get_packed_sample_fmt(fmt), AV_SAMPLE_FMT_S16);
    // A planar frame has one plane per channel, indexed by n alone. A packed frame has all
    // channels in plane 0, so stereo sample n of channel 1 is at 2n + 1.
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    for (int n = 0; n < frame->nb_samples; ++n) {
      for (int c = 0; c < channels; ++c) {
        const auto* plane = reinterpret_cast<const int16_t*>(frame->extended_data[planar ? c : 0]);
        const uint16_t v = static_cast<uint16_t>(planar ? plane[n] : plane[n * channels + c]);
        // Low byte first by hand, so the result does not depend on the byte order of the machine.
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return out;
}

TEST(Codec, FirstBlockMatchesADirectDecode) {
  const Fixture cases[] = {
      Encode(CodecEncoder::MsAdpcm, 2, 44100, 3000, 1024),
      Encode(CodecEncoder::MsAdpcm, 1, 22050, 600, 256),
      Encode(CodecEncoder::ImaAdpcm, 2, 22050, 3000, 1024),
      Encode(CodecEncoder::ImaAdpcm, 1, 44100, 1200, 512),
      Encode(CodecEncoder::ALaw, 2, 22050, 700),
      Encode(CodecEncoder::MuLaw, 1, 44100, 701),
  };
  for (const Fixture& f : cases) {
    const int channels = LoadU16(f.format.data() + 2);
    SCOPED_TRACE(std::to_string(LoadU16(f.format.data())) + "/" + std::to_string(channels));
    // A whole block for the block codecs; for the byte codecs a run of 512 frames.
    const size_t size = f.block > static_cast<uint32_t>(channels) ? f.block : 512u * channels;
    ASSERT_GE(f.data.size(), size);
    const Bytes direct = DirectDecode(f.format, f.data.data(), size);
    ASSERT_FALSE(direct.empty());
    const Bytes streamed = Stream(f, channels, f.block, 1u << 22);
    ASSERT_GE(streamed.size(), direct.size());
    // The stream decoded the whole fixture, the direct decode only its first packet, so only the
    // common beginning is compared.
    EXPECT_EQ(Bytes(streamed.begin(), streamed.begin() + static_cast<long>(direct.size())), direct);
  }
}

// 8-bit PCM is unsigned with its centre at 0x80. Each byte becomes (b − 0x80) × 256: 0x00 gives
// −32768, 0x80 gives 0, 0xFF gives 32512 (0x7F00) and 0x81 gives 256, stored low byte first.
TEST(Codec, EightBitPcmPinned) {
  const Bytes fmt = kesttools::WavFormat(1, 1, 22050, 8, 16);
  const Bytes target = Pcm16Target(1, 22050);
  CodecStream s;
  ASSERT_EQ(s.Open(fmt.data(), fmt.size(), target.data(), target.size()), CodecStatus::Ok);
  const Bytes src = {0x00, 0x80, 0xFF, 0x81};
  uint8_t out[16];
  uint32_t used = 0, got = 0;
  ASSERT_EQ(s.Convert(src.data(), 4, used, out, sizeof out, got, kCodecEnd), CodecStatus::Ok);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(Bytes(out, out + got), (Bytes{0x00, 0x80, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x01}));
}

TEST(Codec, StartResetsAfterEnd) {
  const Fixture f = Encode(CodecEncoder::ImaAdpcm, 1, 22050, 2000, 256);
  const Bytes target = Pcm16Target(1, 22050);
  CodecStream s;
  ASSERT_EQ(s.Open(f.format.data(), f.format.size(), target.data(), target.size()), CodecStatus::Ok);
  Bytes out(1 << 20);
  uint32_t used = 0, got = 0;
  // The room is far larger than the decoded sound, so one call with the end flag takes the whole
  // source and returns all the output.
  ASSERT_EQ(s.Convert(f.data.data(), static_cast<uint32_t>(f.data.size()), used, out.data(), 1 << 20, got,
                      kCodecEnd),
            CodecStatus::Ok);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + got), f.reference);
  // After the end no source is taken until a start.
  ASSERT_EQ(s.Convert(f.data.data(), f.block, used, out.data(), 1 << 20, got, kCodecBlockAlign),
            CodecStatus::Ok);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(got, 0u);
  // The start flag works without source or room. The same data must then decode to the same
  // reference, which shows that neither the end state nor decoder state from the first pass
  // remains.
  ASSERT_EQ(s.Convert(nullptr, 0, used, out.data(), 0, got, kCodecStart), CodecStatus::Ok);
  ASSERT_EQ(s.Convert(f.data.data(), static_cast<uint32_t>(f.data.size()), used, out.data(), 1 << 20, got,
                      kCodecEnd),
            CodecStatus::Ok);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + got), f.reference);
  // A block-align call with less than a block takes nothing.
  ASSERT_EQ(s.Convert(nullptr, 0, used, out.data(), 0, got, kCodecStart), CodecStatus::Ok);
  ASSERT_EQ(s.Convert(f.data.data(), f.block - 1, used, out.data(), 1 << 20, got, kCodecBlockAlign),
            CodecStatus::Ok);
  EXPECT_EQ(used, 0u);
}

TEST(Codec, ClosedStreamAndBadArguments) {
  CodecStream s;
  // The counts start at 1 so that the zero sum below proves that a refused call still clears them.
  uint32_t used = 1, got = 1, bound = 1;
  uint8_t b[4] = {};
  EXPECT_EQ(s.Convert(b, 4, used, b, 4, got, 0), CodecStatus::BadArgument);
  EXPECT_EQ(used + got, 0u);
  EXPECT_EQ(s.OutputBound(100, bound), CodecStatus::BadArgument);
  const Bytes fmt = kesttools::WavFormat(0x7777, 1, 22050, 4, 18);
  const Bytes target = Pcm16Target(1, 22050);
  EXPECT_EQ(s.Open(fmt.data(), fmt.size(), target.data(), target.size()), CodecStatus::NoDriver);
  // A failed Open must leave the stream closed, not half set up.
  EXPECT_FALSE(s.IsOpen());
}

}  // namespace
}  // namespace plat
