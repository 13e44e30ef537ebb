// The compose screen's two entries that the attachments area fills: "From Mail Attachments" (the
// attachments browser in picker mode, answering with the files chosen, or none on Cancel) and
// "Attach from Ombrel" (the round trip to the file-sharing application, answering with the HTML of
// the links it returned, names and links escaped). Main thread only.
#pragma once

struct ComposeServices;

namespace AttachmentComposeEntries {

void install(ComposeServices& services);

} // namespace AttachmentComposeEntries
