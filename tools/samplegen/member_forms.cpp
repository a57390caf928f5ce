// The sample's members in their other forms (see member_forms.h). Every form is checked against its plain
// source through the engine's own readers before it replaces the plain member.
#include "member_forms.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/extract.h"
#include "graphics/bitmap.h"
#include "graphics/image_container.h"
#include "graphics/mask.h"
#include "lib/fpn_writer.h"
#include "lib/fpx_writer.h"
#include "lib/wav_writer.h"
#include "platform/bytes.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/text.h"

namespace samplegen {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kStored = 0x80;

bool Fail(const std::string& what) {
  std::fprintf(stderr, "samplegen: %s\n", plat::SjisToUtf8(what).c_str());
  return false;
}

// The converter's state: the packs, the sources folder and the list being written.
struct Forms {
  kesttools::PackWriter* packs;
  fs::path sources;
  std::string list;

  // Takes a member out of archive `k`.
  bool Take(int k, const std::string& member, Bytes* bytes, uint64_t* time) {
    return packs[k].Take(member, bytes, time) || Fail("no member " + member + " to convert");
  }
  // Writes a plain source beside the list, under the member's path with '\' made '_'.
  bool SourceWrite(const std::string& member, const Bytes& bytes, std::string* file) {
    *file = member.substr(member.find_first_not_of('\\'));
    for (char& c : *file)
      if (c == '\\') c = '_';
    return plat::FileWriteAtomic(sources / *file, bytes) || Fail("cannot write the source " + *file);
  }
  // Adds the converted member to archive `k` and its line to the list.
  bool Put(int k, const std::string& member, Bytes bytes, uint64_t time,
           const std::vector<std::string>& files) {
    if (!packs[k].Add(member, std::move(bytes), time)) return Fail(packs[k].Error());
    char archive[16];
    std::snprintf(archive, sizeof archive, "KSXA%02d.FZP", k);
    list += archive;
    list += '\t' + member;
    for (const std::string& f : files) list += '\t' + f;
    list += '\n';
    return true;
  }
};

// The methods of one packed picture's entries. `packedZero`: stored entries keep a packed size of 0 (else
// the packed size equals the unpacked one).
struct PictureMethods {
  uint8_t header, pixels, alpha;
  bool packedZero = true;
};

Bytes BlockBytes(plat::MemId block, size_t size) {
  Bytes out(size);
  if (const uint8_t* p = plat::MemLock(block)) {
    std::memcpy(out.data(), p, size);
    plat::MemUnlock(block);
  }
  return out;
}

// Moves the picture `base`.BMP (with its mask `base`M.BMP when there is one, as the alpha plane) into
// `base`.FZM: the picture loaders try ".BMP" first and ".FZM" after it, so both members go.
bool PictureToFzm(Forms& f, int k, const std::string& base, PictureMethods m) {
  Bytes bmp, maskBmp;
  uint64_t time = 0;
  if (!f.Take(k, base + ".BMP", &bmp, &time)) return false;
  const bool masked = f.packs[k].Take(base + "M.BMP", &maskBmp, nullptr);
  zek::BitmapImage picture, mask;
  if (!zek::BitmapBmpRead(&picture, bmp.data(), bmp.size(), 0)) return Fail(base + ".BMP is not a BMP");
  kesttools::FpxPictureSpec spec;
  spec.width = static_cast<uint16_t>(picture.width);
  spec.height = static_cast<uint16_t>(picture.height);
  spec.bitCount = static_cast<uint8_t>(picture.header.bitCount);
  spec.pixels = BlockBytes(picture.memory, static_cast<size_t>(picture.stride) * picture.height);
  zek::BitmapFree(&picture);
  if (spec.bitCount <= 8) return Fail(base + ": only true-colour pictures are converted");
  if (masked) {
    // The sample's masks are 8-bit grey ramps: the indices are the alpha values the loader would share.
    if (!zek::BitmapBmpRead(&mask, maskBmp.data(), maskBmp.size(), 0) || mask.header.bitCount != 8 ||
        mask.width != spec.width || mask.height != spec.height)
      return Fail(base + "M.BMP is not an 8-bit mask of the picture's size");
    spec.alpha = BlockBytes(mask.memory, static_cast<size_t>(mask.stride) * mask.height);
    zek::BitmapFree(&mask);
  }
  std::vector<kesttools::FpxEntrySpec> entries = kesttools::FpxPictureEntries(spec);
  for (auto& e : entries) {
    e.method = e.type == zek::kFpxImageHeader ? m.header : e.type == zek::kFpxAlpha ? m.alpha : m.pixels;
    e.storedPackedZero = m.packedZero;
  }
  kesttools::FpxSpec container;
  container.entries = std::move(entries);
  auto packed = kesttools::FpxWrite(container);
  if (!packed) return Fail(base + ": an entry cannot be coded with its method");

  // Decoded back, it must give the same pixels and alpha plane.
  zek::BitmapImage back;
  zek::MaskData alpha;
  bool same = zek::ExtractImageLoadMem(&back, &alpha, 0, packed->data(), packed->size(), 0, nullptr) == 1 &&
              back.width == spec.width && back.height == spec.height &&
              BlockBytes(back.memory, back.pixelBytes) == spec.pixels;
  if (same && masked) same = alpha.memory && BlockBytes(alpha.memory, alpha.size) == spec.alpha;
  if (same && !masked) same = alpha.memory == 0;
  zek::BitmapFree(&back);
  zek::MaskFree(&alpha);
  if (!same) return Fail(base + ".FZM does not decode to its source");

  std::vector<std::string> files(1);
  if (!f.SourceWrite(base + ".BMP", bmp, &files[0])) return false;
  if (masked) {
    files.emplace_back();
    if (!f.SourceWrite(base + "M.BMP", maskBmp, &files.back())) return false;
  }
  return f.Put(k, base + ".FZM", std::move(*packed), time, files);
}

// Moves the data file `name` + `extension` into `name`.FZI, the compressed variant whole-file loading
// tries after the plain name.
bool DataToFzi(Forms& f, int k, const std::string& name, const std::string& extension, uint8_t method) {
  Bytes data;
  uint64_t time = 0;
  if (!f.Take(k, name + extension, &data, &time)) return false;
  kesttools::FpxEntrySpec e;
  e.type = zek::kFpxData;
  e.method = method;
  e.data = data;
  kesttools::FpxSpec container;
  container.entries = {e};
  auto packed = kesttools::FpxWrite(container);
  if (!packed) return Fail(name + ": the data cannot be coded with its method");
  plat::MemId block = 0;
  uint32_t size = 0;
  const bool same = zek::ExtractDataLoadMem(&block, &size, packed->data(), packed->size(), 0) == 1 &&
                    BlockBytes(block, size) == data;
  zek::ExtractFree(block);
  if (!same) return Fail(name + ".FZI does not decode to its source");
  std::vector<std::string> files(1);
  return f.SourceWrite(name + extension, data, &files[0]) &&
         f.Put(k, name + ".FZI", std::move(*packed), time, files);
}

// The format block and the samples of a RIFF WAVE the recipe wrote.
bool WavSplit(const Bytes& wav, Bytes* format, Bytes* samples) {
  plat::ByteReader r(wav.data(), wav.size());
  if (r.U32() != 0x46464952 || (r.U32(), r.U32()) != 0x45564157) return false;  // "RIFF", "WAVE"
  while (r.Ok() && r.Remaining() >= 8) {
    const uint32_t id = r.U32(), size = r.U32();
    const auto body = r.View(size);
    if (!r.Ok()) return false;
    if (id == 0x20746D66) format->assign(body.begin(), body.end());   // "fmt "
    if (id == 0x61746164) samples->assign(body.begin(), body.end());  // "data"
    if ((size & 1) && r.Remaining()) r.Skip(1);
  }
  return !format->empty() && !samples->empty();
}

// Moves `base`.WAV into the packed wave container `base`.FPN (tried after ".WAV").
bool WaveToFpn(Forms& f, int k, const std::string& base) {
  Bytes wav, format, samples;
  uint64_t time = 0;
  if (!f.Take(k, base + ".WAV", &wav, &time)) return false;
  if (!WavSplit(wav, &format, &samples)) return Fail(base + ".WAV is not a wave");
  std::vector<std::string> files(1);
  return f.SourceWrite(base + ".WAV", wav, &files[0]) &&
         f.Put(k, base + ".FPN", kesttools::FpnImage(format, samples), time, files);
}

// Moves `base`.WAV into the compressed sound `base`.FWA (tried after ".WAV" and ".FPN"). The format entry
// is stored by a packed size of 0 alone, with coding bits set that the reader must then ignore.
bool WaveToFwa(Forms& f, int k, const std::string& base, uint8_t samplesMethod) {
  Bytes wav;
  uint64_t time = 0;
  kesttools::FpxEntrySpec format, samples;
  if (!f.Take(k, base + ".WAV", &wav, &time)) return false;
  if (!WavSplit(wav, &format.data, &samples.data)) return Fail(base + ".WAV is not a wave");
  format.type = zek::kFpxWaveFormat;
  format.method = 0x06;
  format.raw = format.data;
  format.packedField = 0;
  samples.type = zek::kFpxWaveSamples;
  samples.method = samplesMethod;
  kesttools::FpxSpec container;
  container.entries = {format, samples};
  auto packed = kesttools::FpxWrite(container);
  if (!packed) return Fail(base + ": the sound cannot be coded with its methods");
  zek::FpxMemReader reader;
  plat::MemId formatBack = 0, samplesBack = 0;
  uint32_t formatSize = 0, samplesSize = 0;
  const bool same =
      zek::ExtractMemOpen(packed->data(), packed->size(), 0, &reader) == zek::kErrNone &&
      zek::ExtractMemEntryLoad(&formatBack, &formatSize, &reader, zek::kFpxWaveFormat) == zek::kErrNone &&
      zek::ExtractMemEntryLoad(&samplesBack, &samplesSize, &reader, zek::kFpxWaveSamples) == zek::kErrNone &&
      BlockBytes(formatBack, formatSize) == format.data &&
      BlockBytes(samplesBack, samplesSize) == samples.data;
  zek::ExtractFree(formatBack);
  zek::ExtractFree(samplesBack);
  if (!same) return Fail(base + ".FWA does not decode to its source");
  std::vector<std::string> files(1);
  return f.SourceWrite(base + ".WAV", wav, &files[0]) &&
         f.Put(k, base + ".FWA", std::move(*packed), time, files);
}

// Re-encodes the 16-bit PCM `base`.WAV with an ADPCM encoder, keeping the name: the engine reads any
// format tag from a RIFF WAVE and decodes it through the codec service.
bool WaveToAdpcm(Forms& f, int k, const std::string& base, plat::CodecEncoder encoder) {
  Bytes wav, format, samples;
  uint64_t time = 0;
  if (!f.Take(k, base + ".WAV", &wav, &time)) return false;
  if (!WavSplit(wav, &format, &samples) || format.size() < 16 || plat::LoadU16(format.data()) != 1 ||
      plat::LoadU16(format.data() + 14) != 16)
    return Fail(base + ".WAV is not a 16-bit PCM wave");
  const uint16_t channels = plat::LoadU16(format.data() + 2);
  const uint32_t rate = plat::LoadU32(format.data() + 4);
  std::vector<int16_t> pcm(samples.size() / 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(plat::LoadU16(&samples[2 * i]));
  Bytes codedFormat, coded;
  if (plat::CodecEncodePcm16(encoder, pcm.data(), pcm.size() / channels, channels, rate, 0, codedFormat,
                             coded) != plat::CodecStatus::Ok)
    return Fail(base + ": the ADPCM encoder failed");
  std::vector<std::string> files(1);
  return f.SourceWrite(base + ".WAV", wav, &files[0]) &&
         f.Put(k, base + ".WAV", kesttools::WavImage(codedFormat, coded), time, files);
}

}  // namespace

bool MemberFormsApply(kesttools::PackWriter (&packs)[5], const fs::path& sources) {
  std::error_code ec;
  fs::create_directories(sources, ec);  // files already there are replaced one by one, never removed
  if (ec) return Fail("cannot make " + sources.string());
  Forms f{packs, sources, {}};
  // Packed pictures (graphic archive): between them every coder of the container decoders. Header entries
  // have no image geometry (the plain coders); pixels and alpha planes have it (the image coders).
  // 0x01 image distances and explicit offsets, 0x02 length-table literals, 0x04 move-to-front literals,
  // 0x08 short offsets.
  const bool ok =
      PictureToFzm(f, 1, "\\ZD\\BG02", {0x00, 0x00, 0x00}) &&                // a background, no alpha plane
      PictureToFzm(f, 1, "\\ZD\\BODY02", {0x02, 0x02, 0x04}) &&              // a body
      PictureToFzm(f, 1, "\\ZD\\STAR2", {0x04, 0x01, 0x03}) &&               // a sprite
      PictureToFzm(f, 1, "\\ZD\\ZD0070", {0x08, 0x05, 0x09}) &&              // the status panel
      PictureToFzm(f, 1, "\\ZD\\BTN2", {0x0A, 0x0B, 0x0D}) &&                // a button
      PictureToFzm(f, 1, "\\ZD\\BTN2H", {0x0C, kStored, kStored, false}) &&  // its lit state, stored
      DataToFzi(f, 0, "\\ZD\\BCHARA", ".CSV", 0x0C) &&                       // a battle table
      WaveToFpn(f, 2, "\\ZD\\BGM02") &&                                      // the chapter's BGM
      WaveToAdpcm(f, 3, "\\ZD\\VO0002", plat::CodecEncoder::ImaAdpcm) &&     // a voice
      WaveToAdpcm(f, 4, "\\ZD\\SE03", plat::CodecEncoder::MsAdpcm) &&        // the bell
      WaveToFwa(f, 4, "\\ZD\\SE02", 0x08);                                   // the water loop
  if (!ok) return false;
  const Bytes list(f.list.begin(), f.list.end());
  return plat::FileWriteAtomic(sources / kFormsListName, list) || Fail("cannot write the forms list");
}

}  // namespace samplegen
