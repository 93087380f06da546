#pragma once

namespace HalcyraUI::HalcyraFirstRunMetrics {

// The first-run window's content, which never changes size.
inline constexpr int windowWidth = 560;
inline constexpr int windowHeight = 680;
// The flow's own frame when a host gives it room of its own.
inline constexpr int flowMinimumWidth = 520;
inline constexpr int flowMinimumHeight = 600;

// A page: hero, heading and content, padded inside the scroll view.
inline constexpr int pageSpacing = 20;
inline constexpr int pageSidePadding = 40;
inline constexpr int pageTopPadding = 16;
inline constexpr int pageBottomPadding = 12;

// The heading: title over subtitle.
inline constexpr int headingSpacing = 8;
inline constexpr int headingMaxWidth = 440;

// The sign-up page's hero symbol.
inline constexpr int heroGlyphSize = 44;
inline constexpr int heroHeight = 56;

// The intro page.
inline constexpr int introIconSize = 96;
inline constexpr int featureSpacing = 18;
inline constexpr int featureListMaxWidth = 420;
inline constexpr int introContentTopPadding = 8;

} // namespace HalcyraUI::HalcyraFirstRunMetrics
