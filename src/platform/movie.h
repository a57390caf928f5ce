// Movie service: opens a movie file with libavformat, decodes its video frames with libavcodec and
// scales them with libswscale to BGR24 of any size, and decodes its sound to 16-bit stereo PCM at 44100
// Hz through libswresample. Also a small encoder for test fixtures, tools and benchmarks.
//
// A MovieDecoder is used by one thread at a time (the main thread while a movie plays).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

class MovieDecoder {
 public:
  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  /// Opens a movie with a video stream (closing any previous one). False when the file cannot be opened,
  /// holds no video or no decoder takes it.
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const;

  /// The picture size of the video, 0 while closed.
  int Width() const;
  int Height() const;
  /// The nominal time between frames in ms (40 when the file does not say).
  int FrameMs() const;

  /// Decodes the next frame, scaled to `outWidth` × `outHeight` as BGR24 rows `stride` bytes apart into
  /// `out`, with its time in ms from the start. False at the end of the video or on a decoding error.
  bool FrameNext(uint8_t* out, int outWidth, int outHeight, size_t stride, int64_t* timeMs);
  /// The same in two steps, so that a player needs no buffer for the frame it decodes ahead: decodes
  /// the next frame and keeps it (giving back one still kept), with its time in ms from the start...
  bool FrameDecode(int64_t* timeMs);
  /// ...and converts the kept frame as FrameNext does, then gives it back. False when none is kept.
  bool FrameConvert(uint8_t* out, int outWidth, int outHeight, size_t stride);
  /// Goes back to the first frame. False when the file cannot be rewound.
  bool Rewind();

  /// Decodes the whole sound track into interleaved 16-bit stereo at 44100 Hz (empty when the movie has
  /// none). Independent of the video position. False on a decoding error.
  bool AudioDecodeAll(std::vector<int16_t>* pcm);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// For fixtures, tools and benchmarks: writes an MPEG-1 movie (MPEG-1 video and MP2 sound in a program
/// stream) of `frames` pictures at `fps` (25 or 30) of `width` × `height` (even numbers); `draw` fills
/// frame i as BGR24 rows `stride` bytes apart. `pcm` (interleaved 16-bit stereo, 44100 Hz) may be empty
/// for a silent movie. False on any failure (no file left behind).
bool MovieEncode(const std::filesystem::path& path, int width, int height, int fps, int frames,
                 const std::function<void(int index, uint8_t* bgr, size_t stride)>& draw,
                 const std::vector<int16_t>& pcm);

}  // namespace plat
