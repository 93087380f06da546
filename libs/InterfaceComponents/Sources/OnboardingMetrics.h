#pragma once

namespace InterfaceComponents::OnboardingMetrics {

// Layout constants of the onboarding views, in device-independent pixels.

// Page
inline constexpr int pageSpacing = 0;
inline constexpr int heroSpacing = 20; // below the hero
inline constexpr int messageMaxWidth = 420;
inline constexpr int messageTopPadding = 8;
inline constexpr int contentTopPadding = 24;
inline constexpr int pageMaxWidth = 540;

// Hero symbol
inline constexpr int heroGlyphSize = 34; // semibold
inline constexpr int heroCircleDiameter = 80;

// Buttons
inline constexpr int primaryButtonMinLabelWidth = 160;
inline constexpr int backGlyphSize = 16;
inline constexpr int backLeadingInset = 16;
inline constexpr int backTopInset = 16; // added to the caller's top inset

// Bar
inline constexpr int barSpacing = 12;
inline constexpr int barMinSpacerLength = 12;
inline constexpr int barMinHeight = 28;
inline constexpr int barPadding = 16;

// Feature row
inline constexpr int featureSpacing = 14;
inline constexpr int featureSymbolSize = 28;
inline constexpr int featureSymbolColumnWidth = 36;
inline constexpr int featureTextSpacing = 2;

// Secondary text (message, feature detail): primary colour at this opacity.
inline constexpr double secondaryTextOpacity = 0.72;

} // namespace InterfaceComponents::OnboardingMetrics
