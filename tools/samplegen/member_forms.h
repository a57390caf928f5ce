// The sample's members stored in every container form the engine reads: a chosen set of the recipe's plain
// BMP, WAV and data members is moved into packed pictures, packed data, packed sounds, packed wave
// containers and ADPCM waves, together covering every compression method of the container decoders.
#pragma once
#include <filesystem>

#include "lib/pack_writer.h"

namespace samplegen {

/// The list of converted members written beside their plain sources: one line per member, "archive
/// member source..." separated by tabs (the archive as "KSXA01.FZP", the member's path in the pack, then
/// the plain files it was made from, in the sources folder).
inline constexpr const char* kFormsListName = "FORMS.TXT";

/// Replaces the chosen members of `packs` (indexed by archive number) by their other forms, each under the
/// same name with the extension the engine tries for it, and writes every plain source it replaced and the
/// list (kFormsListName) into `sources`, so that a test can compare what each form decodes to. Checks each
/// packed container by decoding it back through the engine's readers (ADPCM is lossy: the test compares it
/// within a tolerance). False with a message on standard error.
bool MemberFormsApply(kesttools::PackWriter (&packs)[5], const std::filesystem::path& sources);

}  // namespace samplegen
