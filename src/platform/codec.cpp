// Codec service on libavcodec: the decoder is chosen by the wave format tag through libavformat's RIFF tag
// table, the format's codec bytes become its extradata, and libswresample turns its frames into 16-bit PCM.
// The libraries are loaded while a stream is open (or a call is running) and unloaded after.
#include "platform/codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/av_library.h"
#include "platform/bytes.h"

namespace plat {

using namespace av;  // the FFmpeg calls below go through the loaded entry points

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr size_t kRecordSize = 18;
// Packets of stateless codecs (PCM, a-law...) are grouped up to this many bytes.
constexpr uint32_t kPacketBytes = 4096;
// OutputBound refuses bounds above this.
constexpr uint64_t kBoundLimit = 32u << 20;

// Damaged sound data is normal input here (and is skipped), so the codec library's per-packet complaints
// are kept off the console: unless someone chose a level already, only fatal messages are shown. Called
// with a lease held; the level starts anew each time the library is loaded.
void LogQuiet() {
  static std::mutex m;
  std::lock_guard lk(m);
  if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
}

// The fields of a source format block that the decoder needs.
struct SourceInfo {
  uint16_t tag = 0;
  int channels = 0;
  int rate = 0;
  uint32_t byteRate = 0;
  int blockAlign = 0;
  int bits = 0;
  std::vector<uint8_t> extra;
};

// Reads a wave format record: at least 16 bytes; the codec bytes must lie inside the block.
CodecStatus SourceParse(const uint8_t* p, size_t size, SourceInfo& out) {
  if (!p || size < 16) return CodecStatus::BadArgument;
  out.tag = LoadU16(p);
  out.channels = LoadU16(p + 2);
  out.rate = static_cast<int>(std::min<uint32_t>(LoadU32(p + 4), 1u << 24));
  out.byteRate = LoadU32(p + 8);
  out.blockAlign = LoadU16(p + 12);
  out.bits = LoadU16(p + 14);
  out.extra.clear();
  if (size >= kRecordSize && out.tag != kTagPcm) {
    const size_t extra = LoadU16(p + 16);
    if (extra > size - kRecordSize) return CodecStatus::BadArgument;
    out.extra.assign(p + kRecordSize, p + kRecordSize + extra);
  }
  if (out.channels < 1 || out.channels > 8 || LoadU32(p + 4) == 0 || LoadU32(p + 4) > (1u << 24)) {
    return CodecStatus::NoDriver;
  }
  // An extensible record names the real format in the first word of its sub-format id.
  if (out.tag == kTagExtensible) {
    static const uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                          0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (out.extra.size() < 22 || std::memcmp(out.extra.data() + 8, kGuidTail, 12) != 0)
      return CodecStatus::NoDriver;
    out.tag = LoadU16(out.extra.data() + 6);
    out.extra.erase(out.extra.begin(), out.extra.begin() + 22);
  }
  return CodecStatus::Ok;
}

AVCodecID CodecIdFor(const SourceInfo& s) {
  if (s.tag == kTagPcm) {
    switch (s.bits) {
      case 8:
        return AV_CODEC_ID_PCM_U8;
      case 16:
        return AV_CODEC_ID_PCM_S16LE;
      case 24:
        return AV_CODEC_ID_PCM_S24LE;
      case 32:
        return AV_CODEC_ID_PCM_S32LE;
      default:
        return AV_CODEC_ID_NONE;
    }
  }
  if (s.tag == kTagFloat) {
    if (s.bits == 32) return AV_CODEC_ID_PCM_F32LE;
    if (s.bits == 64) return AV_CODEC_ID_PCM_F64LE;
    return AV_CODEC_ID_NONE;
  }
  return AvRiffAudioCodec(s.tag);
}

void ContextFree(AVCodecContext*& ctx) {
  if (ctx) avcodec_free_context(&ctx);
  ctx = nullptr;
}

// Opens a decoder for the source. NoDriver when the tag is unknown or the decoder refuses the parameters.
CodecStatus DecoderOpen(const SourceInfo& s, AVCodecContext*& ctx) {
  ctx = nullptr;
  LogQuiet();
  const AVCodecID id = CodecIdFor(s);
  if (id == AV_CODEC_ID_NONE) return CodecStatus::NoDriver;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) return CodecStatus::NoDriver;
  ctx = avcodec_alloc_context3(codec);
  if (!ctx) return CodecStatus::Failed;
  ctx->sample_rate = s.rate;
  av_channel_layout_default(&ctx->ch_layout, s.channels);
  ctx->block_align = s.blockAlign;
  ctx->bit_rate = static_cast<int64_t>(s.byteRate) * 8;
  ctx->bits_per_coded_sample = s.bits;
  if (!s.extra.empty()) {
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(s.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx->extradata) {
      ContextFree(ctx);
      return CodecStatus::Failed;
    }
    std::memcpy(ctx->extradata, s.extra.data(), s.extra.size());
    ctx->extradata_size = static_cast<int>(s.extra.size());
  }
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    ContextFree(ctx);
    return CodecStatus::NoDriver;
  }
  return CodecStatus::Ok;
}

// Checks a target: 16-bit PCM, 1 or 2 channels, whole frames, at `rate`.
bool TargetFits(const uint8_t* p, size_t size, int rate, int& channels) {
  if (!p || size < 16) return false;
  channels = LoadU16(p + 2);
  return LoadU16(p) == kTagPcm && LoadU16(p + 14) == 16 && (channels == 1 || channels == 2) &&
         static_cast<int64_t>(LoadU32(p + 4)) == rate && LoadU16(p + 12) == channels * 2;
}

// Whether the codec is stateless per sample, so that packets may hold many blocks.
bool Groupable(AVCodecID id) {
  return av_get_exact_bits_per_sample(id) > 0;
}

// A frame's channel layout, with an unspecified order replaced by the default for its count.
void LayoutOf(const AVFrame* f, AVChannelLayout& out) {
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&f->ch_layout) == 0) {
    av_channel_layout_default(&out, f->ch_layout.nb_channels);
  } else {
    av_channel_layout_copy(&out, &f->ch_layout);
  }
}

// Decode errors in the data (a damaged block) are skipped; only running out of memory is a failure.
bool Fatal(int err) {
  return err == AVERROR(ENOMEM);
}

}  // namespace

uint32_t CodecFormatSizeMax() {
  return static_cast<uint32_t>(kRecordSize + 0xFFFF);
}

CodecStatus CodecQuery(const uint8_t* src, size_t srcSize, const uint8_t* dst, size_t dstSize) {
  SourceInfo s;
  if (const CodecStatus st = SourceParse(src, srcSize, s); st != CodecStatus::Ok) return st;
  const AvLease lease(kAvDecode);
  if (!lease.Ok()) return CodecStatus::NoDriver;
  AVCodecContext* ctx = nullptr;
  const CodecStatus st = DecoderOpen(s, ctx);
  ContextFree(ctx);
  if (st != CodecStatus::Ok) return st;
  if (dst) {
    int channels = 0;
    if (!TargetFits(dst, dstSize, s.rate, channels)) return CodecStatus::NotPossible;
  }
  return CodecStatus::Ok;
}

CodecStatus CodecSuggest(const uint8_t* src, size_t srcSize, std::vector<uint8_t>& dst) {
  const CodecStatus st = CodecQuery(src, srcSize, nullptr, 0);
  if (st != CodecStatus::Ok) return st;
  SourceInfo s;
  SourceParse(src, srcSize, s);
  const uint16_t channels = s.channels > 1 ? 2 : 1;
  dst.assign(kRecordSize, 0);
  StoreU16(dst.data(), kTagPcm);
  StoreU16(dst.data() + 2, channels);
  StoreU32(dst.data() + 4, static_cast<uint32_t>(s.rate));
  StoreU32(dst.data() + 8, static_cast<uint32_t>(s.rate) * channels * 2);
  StoreU16(dst.data() + 12, static_cast<uint16_t>(channels * 2));
  StoreU16(dst.data() + 14, 16);
  return CodecStatus::Ok;
}

// ---------------------------------------------------------------------------------------------------------
// The stream.

struct CodecStream::Impl {
  AvLease lease{kAvDecode};  // first, so that it goes last: the libraries stay while the rest is freed
  SourceInfo src;
  int outChannels = 0;
  AVCodecContext* ctx = nullptr;
  AVCodecParserContext* parser = nullptr;
  SwrContext* swr = nullptr;
  AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
  int swrRate = 0;
  AVChannelLayout swrLayout{};
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  std::vector<uint8_t> scratch;     // one packet with the decoder's padding
  std::vector<uint8_t> parseInput;  // one piece of parser input with its padding
  std::vector<uint8_t> pending;     // converted PCM not yet handed out, from pendingPos
  size_t pendingPos = 0;
  uint32_t block = 1;
  uint32_t packetBytes = 1;
  bool flushed = false;

  ~Impl() { Free(); }

  void Free() {
    if (!lease.Ok()) return;  // nothing was made
    if (parser) av_parser_close(parser);
    parser = nullptr;
    if (swr) swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    if (pkt) av_packet_free(&pkt);
    if (frame) av_frame_free(&frame);
    ContextFree(ctx);
  }

  // Forgets all state: decoder, parser, converter and pending output.
  bool Reset() {
    avcodec_flush_buffers(ctx);
    if (parser) {
      av_parser_close(parser);
      parser = av_parser_init(ctx->codec_id);
    }
    if (swr) swr_free(&swr);
    pending.clear();
    pendingPos = 0;
    flushed = false;
    return true;
  }

  // Converts one decoded frame (or, with `f` null, the converter's delayed samples) onto `pending`.
  bool Append(const AVFrame* f) {
    if (f) {
      AVChannelLayout layout{};
      LayoutOf(f, layout);
      const bool same = swr && swrFormat == f->format && swrRate == f->sample_rate &&
                        av_channel_layout_compare(&swrLayout, &layout) == 0;
      if (!same) {
        // A change of parameters mid-stream: keep what the old converter still holds, then start anew.
        if (swr && !Append(nullptr)) {
          av_channel_layout_uninit(&layout);
          return false;
        }
        if (swr) swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, outChannels);
        const int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, src.rate, &layout,
                                          static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (r < 0 || !swr || swr_init(swr) < 0) {
          if (swr) swr_free(&swr);
          av_channel_layout_uninit(&layout);
          return false;
        }
        swrFormat = static_cast<AVSampleFormat>(f->format);
        swrRate = f->sample_rate;
        av_channel_layout_copy(&swrLayout, &layout);
      }
      av_channel_layout_uninit(&layout);
    } else if (!swr) {
      return true;
    }
    const int inSamples = f ? f->nb_samples : 0;
    const int room = swr_get_out_samples(swr, inSamples);
    if (room < 0) return false;
    if (room == 0) return true;
    const size_t frameBytes = static_cast<size_t>(outChannels) * 2;
    const size_t at = pending.size();
    pending.resize(at + static_cast<size_t>(room) * frameBytes);
    uint8_t* out = pending.data() + at;
    const int got =
        swr_convert(swr, &out, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, inSamples);
    if (got < 0) {
      pending.resize(at);
      return false;
    }
    pending.resize(at + static_cast<size_t>(got) * frameBytes);
    return true;
  }

  // Takes every frame the decoder has ready.
  CodecStatus Drain() {
    for (int errors = 0;;) {
      const int r = avcodec_receive_frame(ctx, frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return CodecStatus::Ok;
      if (r < 0) {
        if (Fatal(r)) return CodecStatus::Failed;
        if (++errors > 64) return CodecStatus::Ok;
        continue;
      }
      const bool ok = Append(frame);
      av_frame_unref(frame);
      if (!ok) return CodecStatus::Failed;
    }
  }

  // Sends one packet (or the end of the stream with `data` null) and takes the frames it gives.
  CodecStatus Send(const uint8_t* data, size_t size) {
    if (data && size == 0) return CodecStatus::Ok;
    AVPacket* p = nullptr;
    if (data) {
      if (scratch.size() < size + AV_INPUT_BUFFER_PADDING_SIZE)
        scratch.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
      std::memcpy(scratch.data(), data, size);
      std::memset(scratch.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
      av_packet_unref(pkt);
      pkt->data = scratch.data();
      pkt->size = static_cast<int>(size);
      p = pkt;
    }
    for (int tries = 0; tries < 64; ++tries) {
      const int r = avcodec_send_packet(ctx, p);
      if (r == AVERROR(EAGAIN)) {
        if (const CodecStatus st = Drain(); st != CodecStatus::Ok) return st;
        continue;
      }
      if (r < 0 && r != AVERROR_EOF && Fatal(r)) return CodecStatus::Failed;
      return Drain();
    }
    return CodecStatus::Failed;
  }

  // Feeds `n` source bytes, through the parser when the codec has one, else as packets of whole blocks
  // (several blocks per packet for stateless codecs); a partial block at the end goes as its own packet.
  CodecStatus Feed(const uint8_t* data, uint32_t n) {
    if (parser) {
      // The parser reads a little past its input, so it gets pieces copied into a padded buffer.
      parseInput.resize(kPacketBytes + AV_INPUT_BUFFER_PADDING_SIZE);
      while (n > 0) {
        const uint32_t piece = std::min(n, kPacketBytes);
        std::memcpy(parseInput.data(), data, piece);
        std::memset(parseInput.data() + piece, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        data += piece;
        n -= piece;
        const uint8_t* in = parseInput.data();
        int left = static_cast<int>(piece);
        while (left > 0) {
          uint8_t* out = nullptr;
          int outSize = 0;
          const int used =
              av_parser_parse2(parser, ctx, &out, &outSize, in, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
          if (used < 0) return CodecStatus::Failed;
          in += used;
          left -= used;
          if (outSize > 0) {
            if (const CodecStatus st = Send(out, static_cast<size_t>(outSize)); st != CodecStatus::Ok)
              return st;
          } else if (used == 0) {
            break;
          }
        }
      }
      return CodecStatus::Ok;
    }
    while (n > 0) {
      const uint32_t take = n >= packetBytes ? packetBytes : (n >= block ? n / block * block : n);
      if (const CodecStatus st = Send(data, take); st != CodecStatus::Ok) return st;
      data += take;
      n -= take;
    }
    return CodecStatus::Ok;
  }

  // Flushes the parser, the decoder and the converter.
  CodecStatus Flush() {
    if (parser) {
      uint8_t* out = nullptr;
      int outSize = 0;
      av_parser_parse2(parser, ctx, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (outSize > 0) {
        if (const CodecStatus st = Send(out, static_cast<size_t>(outSize)); st != CodecStatus::Ok) return st;
      }
    }
    if (const CodecStatus st = Send(nullptr, 0); st != CodecStatus::Ok) return st;
    if (!Append(nullptr)) return CodecStatus::Failed;
    flushed = true;
    return CodecStatus::Ok;
  }
};

CodecStream::CodecStream() = default;
CodecStream::~CodecStream() = default;

bool CodecStream::IsOpen() const {
  return impl_ != nullptr;
}

void CodecStream::Close() {
  impl_.reset();
}

uint32_t CodecStream::SourceBlock() const {
  return impl_ ? impl_->block : 0;
}

CodecStatus CodecStream::Open(const uint8_t* src, size_t srcSize, const uint8_t* dst, size_t dstSize) {
  Close();
  auto impl = std::make_unique<Impl>();
  if (const CodecStatus st = SourceParse(src, srcSize, impl->src); st != CodecStatus::Ok) return st;
  if (!impl->lease.Ok()) return CodecStatus::NoDriver;
  if (const CodecStatus st = DecoderOpen(impl->src, impl->ctx); st != CodecStatus::Ok) return st;
  if (!dst || !TargetFits(dst, dstSize, impl->src.rate, impl->outChannels)) return CodecStatus::NotPossible;
  impl->pkt = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->pkt || !impl->frame) return CodecStatus::Failed;
  impl->parser = av_parser_init(impl->ctx->codec_id);
  impl->block = static_cast<uint32_t>(std::max(1, impl->src.blockAlign));
  impl->packetBytes = impl->block;
  if (Groupable(impl->ctx->codec_id) && impl->block < kPacketBytes) {
    impl->packetBytes = kPacketBytes / impl->block * impl->block;
  }
  impl_ = std::move(impl);
  return CodecStatus::Ok;
}

CodecStatus CodecStream::OutputBound(uint32_t srcBytes, uint32_t& dstBytes) const {
  dstBytes = 0;
  if (!impl_) return CodecStatus::BadArgument;
  const SourceInfo& s = impl_->src;
  const uint64_t outPerSecond = static_cast<uint64_t>(s.rate) * static_cast<uint64_t>(impl_->outChannels) * 2;
  const uint64_t frameBytes = static_cast<uint64_t>(impl_->outChannels) * 2;
  uint64_t frames = 0;
  const int exactBits = av_get_exact_bits_per_sample(impl_->ctx->codec_id);
  if (exactBits > 0) {
    frames = static_cast<uint64_t>(srcBytes) * 8 / (static_cast<uint64_t>(exactBits) * s.channels) + 1;
  } else {
    // From the stated byte rate, doubled for headroom; at least 16 output bytes per source byte when the
    // rate is not stated.
    const uint64_t byteRate = s.byteRate ? s.byteRate : 1;
    frames = s.byteRate ? (static_cast<uint64_t>(srcBytes) * outPerSecond / byteRate + frameBytes - 1) /
                              frameBytes * 2
                        : static_cast<uint64_t>(srcBytes) * 16 / frameBytes;
    // Codecs with a small stated bit count (ADPCM) give at most one sample per that many bits, whatever
    // the stated byte rate says.
    if (s.bits >= 2 && s.bits <= 8) {
      frames =
          std::max<uint64_t>(frames, static_cast<uint64_t>(srcBytes) * 8 /
                                         (static_cast<uint64_t>(s.bits) * static_cast<uint64_t>(s.channels)));
    }
  }
  // Room for a decoder frame or converter delay beyond that.
  frames += 8192;
  const uint64_t bytes = frames * frameBytes;
  if (bytes > kBoundLimit) return CodecStatus::Failed;
  dstBytes = static_cast<uint32_t>(bytes);
  return CodecStatus::Ok;
}

CodecStatus CodecStream::Convert(const uint8_t* src, uint32_t srcLen, uint32_t& srcUsed, uint8_t* dst,
                                 uint32_t dstLen, uint32_t& dstUsed, uint32_t flags) {
  srcUsed = 0;
  dstUsed = 0;
  if (!impl_ || (srcLen && !src) || (dstLen && !dst)) return CodecStatus::BadArgument;
  Impl& m = *impl_;
  if (flags & kCodecStart) {
    m.Reset();
    if (srcLen == 0) return CodecStatus::Ok;
  }
  if (!m.flushed) {
    uint32_t n = srcLen;
    if ((flags & kCodecBlockAlign) && !(flags & kCodecEnd)) n = srcLen / m.block * m.block;
    if (const CodecStatus st = m.Feed(src, n); st != CodecStatus::Ok) return st;
    srcUsed = n;
    if (flags & kCodecEnd) {
      if (const CodecStatus st = m.Flush(); st != CodecStatus::Ok) return st;
    }
  }
  const size_t frameBytes = static_cast<size_t>(m.outChannels) * 2;
  const size_t avail = m.pending.size() - m.pendingPos;
  const size_t give = std::min<size_t>(avail, dstLen / frameBytes * frameBytes);
  if (give) std::memcpy(dst, m.pending.data() + m.pendingPos, give);
  m.pendingPos += give;
  if (m.pendingPos == m.pending.size()) {
    m.pending.clear();
    m.pendingPos = 0;
  } else if (m.pendingPos > (1u << 16) && m.pendingPos * 2 > m.pending.size()) {
    m.pending.erase(m.pending.begin(), m.pending.begin() + static_cast<std::ptrdiff_t>(m.pendingPos));
    m.pendingPos = 0;
  }
  dstUsed = static_cast<uint32_t>(give);
  return CodecStatus::Ok;
}

// ---------------------------------------------------------------------------------------------------------
// One-shot decoding and encoding for fixtures, tools and benchmarks.

namespace {

int16_t SampleS16(const AVFrame* f, int ch, int i) {
  const AVSampleFormat fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int n = f->ch_layout.nb_channels;
  const int plane = planar ? ch : 0;
  const int idx = planar ? i : i * n + ch;
  const uint8_t* d = f->extended_data[plane];
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(d)[idx];
    case AV_SAMPLE_FMT_U8:
      return static_cast<int16_t>((d[idx] - 128) << 8);
    case AV_SAMPLE_FMT_S32:
      return static_cast<int16_t>(reinterpret_cast<const int32_t*>(d)[idx] >> 16);
    case AV_SAMPLE_FMT_FLT: {
      const float v = reinterpret_cast<const float*>(d)[idx] * 32768.0f;
      return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    default:
      return 0;
  }
}

}  // namespace

CodecStatus CodecDecodeAll(const uint8_t* format, size_t formatSize, const uint8_t* data, size_t dataSize,
                           int channels, std::vector<uint8_t>& pcm) {
  pcm.clear();
  SourceInfo s;
  if (const CodecStatus st = SourceParse(format, formatSize, s); st != CodecStatus::Ok) return st;
  if (s.channels != channels) return CodecStatus::NotPossible;
  const AvLease lease(kAvDecode);
  if (!lease.Ok()) return CodecStatus::NoDriver;
  AVCodecContext* ctx = nullptr;
  if (const CodecStatus st = DecoderOpen(s, ctx); st != CodecStatus::Ok) return st;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  CodecStatus result = (pkt && frame) ? CodecStatus::Ok : CodecStatus::Failed;
  const size_t block = static_cast<size_t>(std::max(1, s.blockAlign));
  pcm.reserve(dataSize * 4);
  auto take = [&]() {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      if (frame->ch_layout.nb_channels != channels) {
        result = CodecStatus::NotPossible;
      } else {
        const size_t at = pcm.size();
        const size_t n = static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels);
        pcm.resize(at + n * 2);
        uint8_t* out = pcm.data() + at;
        const AVSampleFormat fmt = static_cast<AVSampleFormat>(frame->format);
        if (fmt == AV_SAMPLE_FMT_S16) {
          std::memcpy(out, frame->extended_data[0], n * 2);
        } else if (fmt == AV_SAMPLE_FMT_S16P) {
          // Interleave the planes (little-endian host, as the stored sample order).
          std::vector<int16_t> tmp(n);
          for (int c = 0; c < channels; ++c) {
            const int16_t* in = reinterpret_cast<const int16_t*>(frame->extended_data[c]);
            for (int i = 0; i < frame->nb_samples; ++i)
              tmp[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] = in[i];
          }
          std::memcpy(out, tmp.data(), n * 2);
        } else {
          for (int i = 0; i < frame->nb_samples; ++i) {
            for (int c = 0; c < channels; ++c) {
              const int16_t v = SampleS16(frame, c, i);
              StoreU16(
                  out + (static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)) * 2,
                  static_cast<uint16_t>(v));
            }
          }
        }
      }
      av_frame_unref(frame);
    }
  };
  for (size_t at = 0; result == CodecStatus::Ok && at < dataSize; at += block) {
    const size_t n = std::min(block, dataSize - at);
    if (av_new_packet(pkt, static_cast<int>(n)) < 0) {
      result = CodecStatus::Failed;
      break;
    }
    std::memcpy(pkt->data, data + at, n);
    if (avcodec_send_packet(ctx, pkt) == AVERROR(EAGAIN)) {
      take();
      avcodec_send_packet(ctx, pkt);
    }
    av_packet_unref(pkt);
    take();
  }
  if (result == CodecStatus::Ok) {
    avcodec_send_packet(ctx, nullptr);
    take();
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  ContextFree(ctx);
  return result;
}

CodecStatus CodecEncodePcm16(CodecEncoder encoder, const int16_t* pcm, size_t frames, int channels,
                             uint32_t rate, uint32_t blockAlign, std::vector<uint8_t>& format,
                             std::vector<uint8_t>& data) {
  format.clear();
  data.clear();
  if ((channels != 1 && channels != 2) || rate == 0 || (frames && !pcm)) return CodecStatus::BadArgument;
  AVCodecID id = AV_CODEC_ID_NONE;
  uint16_t tag = 0;
  switch (encoder) {
    case CodecEncoder::MsAdpcm:
      id = AV_CODEC_ID_ADPCM_MS, tag = 2;
      break;
    case CodecEncoder::ImaAdpcm:
      id = AV_CODEC_ID_ADPCM_IMA_WAV, tag = 0x11;
      break;
    case CodecEncoder::ALaw:
      id = AV_CODEC_ID_PCM_ALAW, tag = 6;
      break;
    case CodecEncoder::MuLaw:
      id = AV_CODEC_ID_PCM_MULAW, tag = 7;
      break;
    case CodecEncoder::Mp3:
      id = AV_CODEC_ID_MP3, tag = 0x55;
      break;
  }
  const AvLease lease(kAvDecode);
  if (!lease.Ok()) return CodecStatus::NoDriver;
  LogQuiet();
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return CodecStatus::NoDriver;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return CodecStatus::Failed;
  ctx->sample_rate = static_cast<int>(rate);
  av_channel_layout_default(&ctx->ch_layout, channels);
  // 16-bit input, interleaved or planar, whichever the encoder takes.
  ctx->sample_fmt = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_S16 || (*f == AV_SAMPLE_FMT_S16P && ctx->sample_fmt == AV_SAMPLE_FMT_NONE))
      ctx->sample_fmt = *f;
  }
  if (ctx->sample_fmt == AV_SAMPLE_FMT_NONE) {
    ContextFree(ctx);
    return CodecStatus::NoDriver;
  }
  if (id == AV_CODEC_ID_MP3) ctx->bit_rate = 64000 * channels;
  AVDictionary* opts = nullptr;
  if (blockAlign) av_dict_set_int(&opts, "block_size", blockAlign, 0);
  const int opened = avcodec_open2(ctx, codec, &opts);
  av_dict_free(&opts);
  if (opened < 0) {
    ContextFree(ctx);
    return CodecStatus::NoDriver;
  }
  const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  CodecStatus result = (frame && pkt) ? CodecStatus::Ok : CodecStatus::Failed;
  auto take = [&]() {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      data.insert(data.end(), pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
  };
  for (size_t at = 0; result == CodecStatus::Ok && at < frames; at += static_cast<size_t>(frameSize)) {
    const int n = static_cast<int>(std::min<size_t>(frameSize, frames - at));
    frame->nb_samples = ctx->frame_size > 0 ? frameSize : n;
    frame->format = ctx->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
      result = CodecStatus::Failed;
      break;
    }
    const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt);
    for (int i = 0; i < frame->nb_samples; ++i) {
      for (int c = 0; c < channels; ++c) {
        const int16_t v =
            i < n
                ? pcm[(at + static_cast<size_t>(i)) * static_cast<size_t>(channels) + static_cast<size_t>(c)]
                : 0;
        if (planar) {
          reinterpret_cast<int16_t*>(frame->extended_data[c])[i] = v;
        } else {
          reinterpret_cast<int16_t*>(frame->extended_data[0])[i * channels + c] = v;
        }
      }
    }
    if (avcodec_send_frame(ctx, frame) < 0) result = CodecStatus::Failed;
    av_frame_unref(frame);
    take();
  }
  if (result == CodecStatus::Ok) {
    avcodec_send_frame(ctx, nullptr);
    take();
  }
  if (result == CodecStatus::Ok) {
    // The format record: 18 bytes, then the encoder's codec bytes (IMA ADPCM: the samples per block).
    std::vector<uint8_t> extra;
    if (ctx->extradata_size > 0) {
      extra.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    } else if (id == AV_CODEC_ID_ADPCM_IMA_WAV) {
      extra = {static_cast<uint8_t>(frameSize), static_cast<uint8_t>(frameSize >> 8)};
    }
    uint32_t align =
        ctx->block_align > 0 ? static_cast<uint32_t>(ctx->block_align) : static_cast<uint32_t>(channels);
    uint32_t byteRate =
        ctx->frame_size > 0
            ? static_cast<uint32_t>(static_cast<uint64_t>(rate) * align / static_cast<uint64_t>(frameSize))
            : rate * align;
    if (id == AV_CODEC_ID_MP3) {
      // Byte stream with block align 1; the codec bytes: id 1, padding flags 2, frame bytes, 1 frame per
      // block, and the encoder delay.
      align = 1;
      byteRate = static_cast<uint32_t>(ctx->bit_rate / 8);
      const uint32_t frameBytes = static_cast<uint32_t>(144 * ctx->bit_rate / rate);
      extra.assign(12, 0);
      StoreU16(extra.data(), 1);
      StoreU32(extra.data() + 2, 2);
      StoreU16(extra.data() + 6, static_cast<uint16_t>(frameBytes));
      StoreU16(extra.data() + 8, 1);
      StoreU16(extra.data() + 10, static_cast<uint16_t>(ctx->initial_padding));
    }
    format.assign(kRecordSize, 0);
    StoreU16(format.data(), tag);
    StoreU16(format.data() + 2, static_cast<uint16_t>(channels));
    StoreU32(format.data() + 4, rate);
    StoreU32(format.data() + 8, byteRate);
    StoreU16(format.data() + 12, static_cast<uint16_t>(align));
    const int bits =
        id == AV_CODEC_ID_MP3 ? 0 : (ctx->bits_per_coded_sample > 0 ? ctx->bits_per_coded_sample : 8);
    StoreU16(format.data() + 14, static_cast<uint16_t>(bits));
    StoreU16(format.data() + 16, static_cast<uint16_t>(extra.size()));
    format.insert(format.end(), extra.begin(), extra.end());
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  ContextFree(ctx);
  return result;
}

}  // namespace plat
