// FFmpeg loaded on demand: the codec and movie services reach libavutil, libavcodec, libswresample,
// libavformat and libswscale only through the entry points below, which are filled while a lease holds
// the library they come from. The libraries (and the many codec libraries they pull in) are loaded when
// the first lease of a part is taken and unloaded when the last one is dropped, so a program that plays
// no movie and decodes no compressed sound never carries them.
//
// Internal to the portable layer. Any thread; every FFmpeg call must be made while the caller holds a
// lease of the part that call belongs to.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat {

// The entry points of each part, by library.
// clang-format off
#define PLAT_AV_UTIL_FUNCS(X) \
  X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_frame_get_buffer) X(av_frame_make_writable) \
  X(av_channel_layout_uninit) X(av_channel_layout_copy) X(av_channel_layout_default) \
  X(av_channel_layout_check) X(av_channel_layout_compare) X(av_sample_fmt_is_planar) \
  X(av_get_packed_sample_fmt) X(av_rescale_q) X(av_mallocz) X(av_log_set_level) X(av_log_get_level) \
  X(av_dict_set_int) X(av_dict_free)
#define PLAT_AV_CODEC_FUNCS(X) \
  X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_send_frame) X(avcodec_receive_packet) \
  X(avcodec_open2) X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_find_encoder) \
  X(avcodec_find_decoder) X(avcodec_parameters_from_context) X(avcodec_parameters_to_context) \
  X(avcodec_flush_buffers) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) \
  X(av_packet_rescale_ts) X(av_new_packet) X(av_parser_init) X(av_parser_parse2) X(av_parser_close) \
  X(av_get_exact_bits_per_sample)
#define PLAT_AV_RESAMPLE_FUNCS(X) \
  X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_convert) X(swr_get_out_samples)
#define PLAT_AV_FORMAT_FUNCS(X) \
  X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input) X(av_find_best_stream) \
  X(av_read_frame) X(av_guess_frame_rate) X(avformat_alloc_output_context2) X(avformat_new_stream) \
  X(avformat_free_context) X(avformat_write_header) X(av_interleaved_write_frame) X(av_write_trailer) \
  X(av_stream_new_side_data) X(avio_open) X(avio_closep) X(avformat_get_riff_audio_tags) \
  X(av_codec_get_id)
#define PLAT_AV_SCALE_FUNCS(X) \
  X(sws_getContext) X(sws_scale) X(sws_freeContext)
// clang-format on

/// The loaded entry points, named as FFmpeg names them; null while their library is not loaded. The
/// codec and movie sources bring this namespace into scope, so their calls read as plain FFmpeg calls.
namespace av {
#define PLAT_AV_DECLARE(name) inline decltype(&::name) name = nullptr;
PLAT_AV_UTIL_FUNCS(PLAT_AV_DECLARE)
PLAT_AV_CODEC_FUNCS(PLAT_AV_DECLARE)
PLAT_AV_RESAMPLE_FUNCS(PLAT_AV_DECLARE)
PLAT_AV_FORMAT_FUNCS(PLAT_AV_DECLARE)
PLAT_AV_SCALE_FUNCS(PLAT_AV_DECLARE)
#undef PLAT_AV_DECLARE
}  // namespace av

/// The parts a lease may hold. Every lease holds the decoding part (libavutil, libavcodec,
/// libswresample); the container part (libavformat) and the scaling part (libswscale) are added on request.
enum AvPart : uint32_t {
  kAvDecode = 1,
  kAvFormat = 2,
  kAvScale = 4,
  kAvMovie = kAvDecode | kAvFormat | kAvScale,
};

/// A hold on some parts of FFmpeg; loads what is not loaded yet. A part whose last lease goes is unloaded
/// once it has gone unused for the linger time (AvLingerSet), so streams opened one after another do
/// not load it again each time. A lease that failed holds nothing (AvLoadError says why, and the failure
/// is logged once).
class AvLease {
 public:
  explicit AvLease(uint32_t parts);
  ~AvLease();
  AvLease(const AvLease&) = delete;
  AvLease& operator=(const AvLease&) = delete;
  bool Ok() const { return parts_ != 0; }

 private:
  uint32_t parts_ = 0;  // what this lease holds (0 after a failure)
};

/// The text of the last failure to load a part ("" when none failed).
std::string AvLoadError();

/// The parts loaded now (a mask of AvPart).
uint32_t AvPartsLoaded();

/// How long a part stays loaded after its last lease went: 0 unloads at once (and unloads every unused
/// part now), a negative time restores the default (five seconds).
void AvLingerSet(std::chrono::milliseconds linger);

/// The codec id that libavformat's RIFF table gives wave format `tag`, AV_CODEC_ID_NONE when none (or
/// when libavformat cannot be loaded). The table is copied the first time libavformat is loaded, so
/// looking a tag up later needs no libavformat.
AVCodecID AvRiffAudioCodec(uint16_t tag);

/// Drops from the resident set the pages of FFmpeg's libraries (and of those they brought in) that are
/// the files' own, unwritten: loading and probing a file touch far more of them than decoding uses, and
/// what decoding needs comes back from the page cache on its first use. Pages written by the loader
/// (relocated tables, data) are kept.
void AvPagesRelease();

/// For tests: load the libraries from `folder` (by full path) instead of the system's library folders;
/// an empty path restores the system's. Takes effect at the next load.
void AvLibraryFolderSet(const std::filesystem::path& folder);

}  // namespace plat
