// Movie service over libavformat, libavcodec, libswscale and libswresample (see movie.h), loaded while a
// movie is open (or being written) and unloaded after.
#include "platform/movie.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/av_library.h"
#include "platform/memblock.h"

namespace plat {

using namespace av;  // the FFmpeg calls below go through the loaded entry points

namespace {

// The rate AudioDecodeAll resamples to, and the one EncodeInto takes pcm to have.
constexpr int kOutRate = 44100;

// The closers let unique_ptr release FFmpeg objects on every return path. FFmpeg's free calls take
// a pointer's address and null it, so each closer passes its by-value copy.
struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrCloser {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

// avformat_open_input frees the context itself when it fails, so ownership starts only after it
// succeeds; from there a failed probe closes the file through the FormatPtr.
FormatPtr FormatOpen(const std::filesystem::path& path) {
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, path.string().c_str(), nullptr, nullptr) < 0) return nullptr;
  FormatPtr owned(f);
  if (avformat_find_stream_info(f, nullptr) < 0) return nullptr;
  return owned;
}

// Gives a stream its own decoder, or null when none takes it. The stream's parameters go into the
// context before avcodec_open2, because decoders read them while opening.
CodecPtr DecoderOpen(AVStream* s) {
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) return nullptr;
  CodecPtr c(avcodec_alloc_context3(codec));
  if (!c || avcodec_parameters_to_context(c.get(), s->codecpar) < 0) return nullptr;
  c->thread_count = 1;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  return c;
}

}  // namespace

// One open movie. Members are built top down and destroyed bottom up, so the initialisers of frame
// and packet can test lease, and the decoder goes before the container.
struct MovieDecoder::Impl {
  AvLease lease{kAvMovie};  // first, so that it goes last: the libraries stay while the rest is freed
  std::filesystem::path path;
  FormatPtr format;
  CodecPtr video;
  int stream = -1;
  FramePtr frame{lease.Ok() ? av_frame_alloc() : nullptr};
  PacketPtr packet{lease.Ok() ? av_packet_alloc() : nullptr};
  SwsContext* sws = nullptr;
  // What sws was built for; FrameConvert rebuilds it when one of these differs. The -1 matches no
  // real pixel format.
  int swsW = 0, swsH = 0, swsSrcW = 0, swsSrcH = 0, swsFmt = -1;
  bool drained = false;  // the end of the file was sent to the decoder
  bool held = false;     // `frame` holds a decoded picture not yet converted
  int frameMs = 40;

  ~Impl() {
    if (sws) sws_freeContext(sws);
  }

  // The next decoded frame into `frame`; false at the end or on an error.
  bool Decode() {
    // Asks for a picture first and feeds the decoder only on EAGAIN, since a packet may yield no
    // picture or several. The inner loop drops other streams' packets until one of ours is sent.
    for (;;) {
      const int r = avcodec_receive_frame(video.get(), frame.get());
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN)) return false;  // AVERROR_EOF or a failure
      if (drained) return false;
      for (;;) {
        const int rr = av_read_frame(format.get(), packet.get());
        if (rr < 0) {
          // A read error counts as the end of the file too. The null packet starts draining: the
          // decoder hands out the pictures it still holds, then AVERROR_EOF, on which Decode
          // returns false.
          drained = true;
          avcodec_send_packet(video.get(), nullptr);
          break;
        }
        const bool ours = packet->stream_index == stream;
        if (ours && avcodec_send_packet(video.get(), packet.get()) < 0) {
          av_packet_unref(packet.get());
          return false;
        }
        av_packet_unref(packet.get());
        if (ours) break;
      }
    }
  }
};

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

// Builds the new Impl aside and moves it into impl_ only when every check has passed. The old
// movie is closed first, so a failed Open leaves the decoder closed.
bool MovieDecoder::Open(const std::filesystem::path& path) {
  Close();
  auto impl = std::make_unique<Impl>();
  if (!impl->lease.Ok() || !impl->frame || !impl->packet) return false;
  impl->format = FormatOpen(path);
  if (!impl->format) return false;
  impl->stream = av_find_best_stream(impl->format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (impl->stream < 0) return false;
  AVStream* s = impl->format->streams[impl->stream];
  impl->video = DecoderOpen(s);
  if (!impl->video || impl->video->width <= 0 || impl->video->height <= 0) return false;
  const AVRational rate = av_guess_frame_rate(impl->format.get(), s, nullptr);
  // A frame lasts den / num seconds, cut to whole ms: 25/1 gives 40, 30000/1001 gives 33. The
  // clamp prevents 0 for rates above 1000; an unknown rate keeps Impl's 40.
  if (rate.num > 0 && rate.den > 0) impl->frameMs = std::clamp(int(1000LL * rate.den / rate.num), 1, 1000);
  impl->path = path;
  impl_ = std::move(impl);
  // The libraries and the probing of the file came in on top of whatever the heap held free: give that
  // back while the movie plays.
  HeapTrim();
  AvPagesRelease();
  return true;
}

void MovieDecoder::Close() {
  impl_.reset();
}

bool MovieDecoder::IsOpen() const {
  return impl_ != nullptr;
}

int MovieDecoder::Width() const {
  return impl_ ? impl_->video->width : 0;
}

int MovieDecoder::Height() const {
  return impl_ ? impl_->video->height : 0;
}

int MovieDecoder::FrameMs() const {
  return impl_ ? impl_->frameMs : 40;
}

// Sets held, which FrameConvert needs; calling this again without converting skips the kept
// picture. timeMs may be null and is not written when the result is false.
bool MovieDecoder::FrameDecode(int64_t* timeMs) {
  if (!impl_) return false;
  Impl& m = *impl_;
  if (m.held) {
    av_frame_unref(m.frame.get());
    m.held = false;
  }
  if (!m.Decode()) return false;
  m.held = true;
  if (timeMs) {
    // Times count from the stream's own start, which need not be 0. With time base 1/90000, start
    // 45000 and pts 48600, the 3600 ticks make 40 ms. A picture without a timestamp reports 0.
    const int64_t pts = m.frame->best_effort_timestamp;
    const AVRational tb = m.format->streams[m.stream]->time_base;
    const int64_t start = m.format->streams[m.stream]->start_time;
    *timeMs = pts == AV_NOPTS_VALUE
                  ? 0
                  : av_rescale_q(pts - (start == AV_NOPTS_VALUE ? 0 : start), tb, AVRational{1, 1000});
  }
  return true;
}

// Works once per decoded picture: held is cleared even when no scaler could be made, so a second
// call returns false until FrameDecode runs again. Rows take 3 bytes per pixel: width 640 needs a
// stride of at least 1920.
bool MovieDecoder::FrameConvert(uint8_t* out, int outWidth, int outHeight, size_t stride) {
  if (!impl_ || !impl_->held || !out || outWidth <= 0 || outHeight <= 0 || stride < size_t(outWidth) * 3)
    return false;
  Impl& m = *impl_;
  AVFrame* f = m.frame.get();
  if (!m.sws || m.swsW != outWidth || m.swsH != outHeight || m.swsSrcW != f->width ||
      m.swsSrcH != f->height || m.swsFmt != f->format) {
    sws_freeContext(m.sws);
    m.sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), outWidth, outHeight,
                           AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m.swsW = outWidth;
    m.swsH = outHeight;
    m.swsSrcW = f->width;
    m.swsSrcH = f->height;
    m.swsFmt = f->format;
  }
  bool ok = m.sws != nullptr;
  if (ok) {
    uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(m.sws, f->data, f->linesize, 0, f->height, dst, dstStride);
  }
  // The decoder gets its picture back at once: it may be a reference it decodes the next one from.
  av_frame_unref(f);
  m.held = false;
  return ok;
}

bool MovieDecoder::FrameNext(uint8_t* out, int outWidth, int outHeight, size_t stride, int64_t* timeMs) {
  // Checks the output arguments before decoding; otherwise a bad call would use up a picture that
  // FrameConvert then refuses.
  if (!impl_ || !out || outWidth <= 0 || outHeight <= 0 || stride < size_t(outWidth) * 3) return false;
  return FrameDecode(timeMs) && FrameConvert(out, outWidth, outHeight, stride);
}

// Opens the new container and decoder before touching the current ones, so a failure leaves the
// movie where it was. The stream index and the scaler are reused.
bool MovieDecoder::Rewind() {
  if (!impl_) return false;
  Impl& m = *impl_;
  // Reopening is the one rewind that every container and decoder takes.
  FormatPtr format = FormatOpen(m.path);
  if (!format) return false;
  CodecPtr video = DecoderOpen(format->streams[m.stream]);
  if (!video) return false;
  if (m.held) av_frame_unref(m.frame.get());
  m.held = false;
  m.format = std::move(format);
  m.video = std::move(video);
  // With this still true, Decode would return false at the new decoder's first EAGAIN instead of
  // reading packets.
  m.drained = false;
  return true;
}

// Uses its own container and decoder, so the video position stays put. pcm gets two values per
// sample frame, and after a false result it may hold the sound decoded so far.
bool MovieDecoder::AudioDecodeAll(std::vector<int16_t>* pcm) {
  if (!impl_ || !pcm) return false;
  pcm->clear();
  FormatPtr format = FormatOpen(impl_->path);
  if (!format) return false;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return true;
  CodecPtr audio = DecoderOpen(format->streams[stream]);
  if (!audio) return false;
  AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout inLayout;
  if (audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&audio->ch_layout) == 0)
    av_channel_layout_default(&inLayout, std::max(1, audio->ch_layout.nb_channels));
  else
    av_channel_layout_copy(&inLayout, &audio->ch_layout);
  SwrContext* raw = nullptr;
  const int sr = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, kOutRate, &inLayout,
                                     audio->sample_fmt, audio->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  std::unique_ptr<SwrContext, SwrCloser> swr(raw);
  if (sr < 0 || !swr || swr_init(swr.get()) < 0) return false;
  FramePtr frame(av_frame_alloc());
  PacketPtr packet(av_packet_alloc());
  if (!frame || !packet) return false;
  // Appends all frames the decoder has ready, resampled. EAGAIN (it wants another packet) and
  // AVERROR_EOF (fully drained) both end it normally.
  auto drain = [&]() -> bool {
    for (;;) {
      const int r = avcodec_receive_frame(audio.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // An upper bound that includes samples the resampler holds back, so pcm grows to it and is
      // then cut: room 2320 and got 2304 mean 4640 values added and 4608 kept.
      const int room = swr_get_out_samples(swr.get(), frame->nb_samples);
      if (room < 0) return false;
      const size_t at = pcm->size();
      pcm->resize(at + size_t(room) * 2);
      uint8_t* out = reinterpret_cast<uint8_t*>(pcm->data() + at);
      const int got = swr_convert(swr.get(), &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
      av_frame_unref(frame.get());
      if (got < 0) return false;
      pcm->resize(at + size_t(got) * 2);
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream) {
      // The packet is released before r is tested, so no return path keeps it. Invalid data skips
      // just this packet; other errors give up.
      const int r = avcodec_send_packet(audio.get(), packet.get());
      av_packet_unref(packet.get());
      if (r < 0 && r != AVERROR_INVALIDDATA) return false;
      if (!drain()) return false;
    } else {
      av_packet_unref(packet.get());
    }
  }
  avcodec_send_packet(audio.get(), nullptr);
  if (!drain()) return false;
  // What the resampler still holds.
  for (;;) {
    const size_t at = pcm->size();
    pcm->resize(at + 4096 * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm->data() + at);
    // Null input flushes the resampler, up to 4096 sample frames a turn. Zero or an error ends the
    // loop.
    const int got = swr_convert(swr.get(), &out, 4096, nullptr, 0);
    pcm->resize(at + size_t(std::max(got, 0)) * 2);
    if (got <= 0) break;
  }
  return true;
}

namespace {

// One encoder stream of the fixture writer.
struct EncStream {
  AVStream* stream = nullptr;
  CodecPtr codec;
};

// Sends one frame and writes the packets that come out; a null frame drains the encoder. A frame
// may yield no packet yet, so EAGAIN counts as success.
bool Flush(AVFormatContext* fmt, EncStream& s, AVFrame* frame, AVPacket* pkt) {
  if (avcodec_send_frame(s.codec.get(), frame) < 0) return false;
  for (;;) {
    const int r = avcodec_receive_packet(s.codec.get(), pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Packets come stamped in the encoder's time base, and writing the header may have changed the
    // stream's. Picture 3 at 25 fps becomes 10800 in a stream of 1/90000.
    av_packet_rescale_ts(pkt, s.codec->time_base, s.stream->time_base);
    pkt->stream_index = s.stream->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
  }
}

// Sets up the encoders, then the file and its header, then alternates pictures and sound, and
// drains both encoders before the trailer.
bool EncodeInto(const std::filesystem::path& path, int width, int height, int fps, int frames,
                const std::function<void(int, uint8_t*, size_t)>& draw, const std::vector<int16_t>& pcm) {
  AVFormatContext* rawFmt = nullptr;
  if (avformat_alloc_output_context2(&rawFmt, nullptr, "mpeg", path.string().c_str()) < 0 || !rawFmt)
    return false;
  struct OutCloser {
    void operator()(AVFormatContext* f) const {
      // avformat_free_context does not close a file opened by avio_open, so that comes first.
      if (f->pb) avio_closep(&f->pb);
      avformat_free_context(f);
    }
  };
  std::unique_ptr<AVFormatContext, OutCloser> fmt(rawFmt);

  EncStream video;
  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!vc) return false;
  video.stream = avformat_new_stream(fmt.get(), nullptr);
  video.codec.reset(avcodec_alloc_context3(vc));
  if (!video.stream || !video.codec) return false;
  AVCodecContext* v = video.codec.get();
  v->width = width;
  v->height = height;
  v->time_base = AVRational{1, fps};
  v->framerate = AVRational{fps, 1};
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  v->gop_size = 12;
  v->bit_rate = 4000000;
  v->rc_max_rate = 8000000;
  v->rc_buffer_size = 8000000;
  v->max_b_frames = 0;
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(v, vc, nullptr) < 0) return false;
  avcodec_parameters_from_context(video.stream->codecpar, v);
  video.stream->time_base = v->time_base;
  // The muxer sizes its buffers from the encoder's buffer properties.
  for (int i = 0; i < v->nb_coded_side_data; ++i) {
    const AVPacketSideData& sd = v->coded_side_data[i];
    if (uint8_t* copy = av_stream_new_side_data(video.stream, sd.type, sd.size))
      std::memcpy(copy, sd.data, sd.size);
  }

  EncStream audio;
  if (!pcm.empty()) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!ac) return false;
    audio.stream = avformat_new_stream(fmt.get(), nullptr);
    audio.codec.reset(avcodec_alloc_context3(ac));
    if (!audio.stream || !audio.codec) return false;
    AVCodecContext* a = audio.codec.get();
    a->sample_fmt = AV_SAMPLE_FMT_S16;
    a->sample_rate = kOutRate;
    a->bit_rate = 192000;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&a->ch_layout, &stereo);
    a->time_base = AVRational{1, kOutRate};
    if (avcodec_open2(a, ac, nullptr) < 0) return false;
    avcodec_parameters_from_context(audio.stream->codecpar, a);
    audio.stream->time_base = a->time_base;
  }
  if (avio_open(&fmt->pb, path.string().c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(fmt.get(), nullptr) < 0) return false;

  FramePtr yuv(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  if (!yuv || !pkt) return false;
  yuv->format = AV_PIX_FMT_YUV420P;
  yuv->width = width;
  yuv->height = height;
  if (av_frame_get_buffer(yuv.get(), 0) < 0) return false;
  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return false;
  std::vector<uint8_t> bgr(size_t(width) * height * 3);
  bool ok = true;
  const int samplesPerFrame = audio.codec ? audio.codec->frame_size : 0;
  size_t audioAt = 0;  // frames of pcm written
  int64_t audioPts = 0;
  const size_t pcmFrames = pcm.size() / 2;
  for (int i = 0; ok && i < frames; ++i) {
    draw(i, bgr.data(), size_t(width) * 3);
    // The encoder may still refer to the last picture's buffer; yuv then gets a new one, so that
    // pixels in use are not overwritten.
    if (av_frame_make_writable(yuv.get()) < 0) ok = false;
    const uint8_t* src[1] = {bgr.data()};
    const int srcStride[1] = {width * 3};
    if (ok) sws_scale(sws, src, srcStride, 0, height, yuv->data, yuv->linesize);
    yuv->pts = i;
    if (ok) ok = Flush(fmt.get(), video, yuv.get(), pkt.get());
    // The sound up to the end of this picture.
    const size_t until = std::min(pcmFrames, size_t((int64_t(i) + 1) * kOutRate / fps));
    // until is computed from the start each time, so rounding never adds up. At 25 fps it is 1764
    // after picture 0, enough for one MP2 frame of 1152, and 3528 after picture 1, which lets two
    // more through (3456). Only whole frames are sent.
    while (ok && audio.codec && audioAt + size_t(samplesPerFrame) <= until) {
      FramePtr af(av_frame_alloc());
      af->format = AV_SAMPLE_FMT_S16;
      af->nb_samples = samplesPerFrame;
      av_channel_layout_copy(&af->ch_layout, &audio.codec->ch_layout);
      af->sample_rate = kOutRate;
      if (av_frame_get_buffer(af.get(), 0) < 0) {
        ok = false;
        break;
      }
      std::memcpy(af->data[0], pcm.data() + audioAt * 2, size_t(samplesPerFrame) * 4);
      af->pts = audioPts;
      audioPts += samplesPerFrame;
      audioAt += size_t(samplesPerFrame);
      ok = Flush(fmt.get(), audio, af.get(), pkt.get());
    }
  }
  sws_freeContext(sws);
  if (ok) ok = Flush(fmt.get(), video, nullptr, pkt.get());
  if (ok && audio.codec) ok = Flush(fmt.get(), audio, nullptr, pkt.get());
  if (ok) ok = av_write_trailer(fmt.get()) == 0;
  return ok;
}

}  // namespace

bool MovieEncode(const std::filesystem::path& path, int width, int height, int fps, int frames,
                 const std::function<void(int index, uint8_t* bgr, size_t stride)>& draw,
                 const std::vector<int16_t>& pcm) {
  // Sizes must be even because YUV420P stores chroma at half the width and height. Rejected
  // arguments return before path is touched.
  if (width <= 0 || height <= 0 || (width & 1) || (height & 1) || (fps != 25 && fps != 30) || frames <= 0 ||
      !draw)
    return false;
  const AvLease lease(kAvMovie);
  const bool ok = lease.Ok() && EncodeInto(path, width, height, fps, frames, draw, pcm);
  // EncodeInto has returned, so its closer has already closed the file; ec keeps a failed removal
  // from throwing.
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  return ok;
}

}  // namespace plat
