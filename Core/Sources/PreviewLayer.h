#pragma once

namespace corvia {

// The two layers of the editor's live preview, rendered separately so a caption or logo change
// never re-renders the subject: `subject` is the photo's subject placed and adjusted as the
// recipe says; `overlay` is a transparent layer with the caption and logo.
enum class PreviewLayer { subject, overlay };

} // namespace corvia
