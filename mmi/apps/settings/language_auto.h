// The automatic user-interface language: from the SIM's language preferences, else from the
// home network, among the languages the package holds. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t LANGUAGE_AUTOMATIC = 50;  // the choice's value for automatic
inline constexpr std::uint16_t LANGUAGE_FALLBACK = 1;
inline constexpr std::uint16_t LANGUAGE_NUMBERS = 56;    // the package's set of languages holds 0-55
inline constexpr std::uint16_t LANGUAGE_COMMON = 51;     // the common part, no language
inline constexpr std::size_t LANGUAGE_SIM_PAIRS = 19;
inline constexpr std::size_t LANGUAGE_HOME_NETWORKS = 66;

struct LanguagePair {
  std::uint8_t sim_code;  // cell-broadcast language coding
  std::uint8_t language;
};
struct HomeNetworkLanguage {
  std::uint8_t byte0, byte1;
  std::uint8_t language;
};
extern const std::array<LanguagePair, LANGUAGE_SIM_PAIRS> LanguageSimPairs;
extern const std::array<HomeNetworkLanguage, LANGUAGE_HOME_NETWORKS> LanguageHomeNetworks;

// The choice itself: present is the package's set (bit n for language n); sim_codes the SIM's
// languages in its order (count 0 when it lists none or cannot be read); home the first two
// bytes of the home network code, or null when it cannot be read.
std::uint16_t language_auto_choose(std::uint64_t present, const std::uint8_t* sim_codes, std::size_t count,
                                   const std::uint8_t* home);

// Where the choice reads the SIM; unset, the SIM offers nothing.
struct LanguageAutoHooks {
  // The SIM's preferred languages into out (at most max); the count, 0 when unreadable.
  std::size_t (*sim_languages)(std::uint8_t* out, std::size_t max) = nullptr;
  // The home network's first two bytes; false when unreadable.
  bool (*home_network)(std::uint8_t* out) = nullptr;
};
void language_auto_hooks_set(const LanguageAutoHooks& hooks);
// The languages of the loaded package.
std::uint64_t language_package_set();
// Event 930 with 50: chooses UI word 41 and answers it.
std::uint16_t language_auto_select();
