#pragma once

#include <array>

/** The ten parameter IDs: the vocabulary that the processor, the presets, the state and the editor
    share. The order is the host's parameter order. */
namespace ParameterIds
{
inline constexpr const char* sub = "sub";
inline constexpr const char* body = "body";
inline constexpr const char* bite = "bite";
inline constexpr const char* movement = "movement";
inline constexpr const char* monoLows = "monoLows";
inline constexpr const char* follow = "follow";
inline constexpr const char* drive = "drive";
inline constexpr const char* killTrench = "killTrench";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";

inline constexpr std::array<const char*, 10> all { sub, body, bite, movement, monoLows,
                                                   follow, drive, killTrench, mix, output };
} // namespace ParameterIds
