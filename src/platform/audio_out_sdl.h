// Internal to the audio output service: the SDL2 back end and the helpers both back ends share.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio_out.h"

namespace plat {

/// Applies a volume word (left bits 0-15, right bits 16-31; 0xFFFF is unity) to PCM bytes in place.
void AudioGainApply(uint8_t* data, uint32_t length, uint16_t bits, uint16_t channels, uint32_t word);
/// kAudioOk when the format is PCM the devices can play.
AudioResult AudioFormatCheck(const AudioFormat& format);

/// Output devices SDL knows (starting SDL's audio when needed); 0 when its audio cannot start.
uint32_t SdlAudioDeviceCount();
/// Opens an SDL2 audio device whose callback consumes the queued buffers.
std::unique_ptr<AudioOut> SdlAudioOpen(int32_t deviceId, const AudioFormat& format, MsgQueue* notify,
                                       uint32_t* result);

}  // namespace plat
