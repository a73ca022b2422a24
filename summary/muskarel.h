// Muskarel, the summary-information library: its plain exports.
//
// The summary information of a document (title, subject, author, keywords,
// comments, template, statistics) lives in the stream "\005SummaryInformation"
// of the document's root storage. The main program makes or reads a summary
// when a document is made or opened, writes it into the storage tree it is
// about to save, shows it in the "Document Properties" sheet on a menu command,
// and registers the document type with the desktop at start-up. All of these
// run on the user-interface thread.
#pragma once

#define ZN_MUSKAREL_API extern "C" __attribute__((visibility("default")))

namespace qk {
class Storage;
}
class CDocSummary;  // opaque: made by ZnSummReadSummInfo, freed by ZnSummRelease

// A summary with the defaults (author and last saved by: the user; template
// "Quintalark Document"; revision "0"; texts in the active code page). Without
// a storage, a new document's: created now, one page, application
// "Quintalark". With one, what its summary stream holds; a storage without the
// stream, or with one that cannot be read, leaves the defaults. Never null.
ZN_MUSKAREL_API CDocSummary* ZnSummReadSummInfo(const qk::Storage* root);

// Writes the summary stream into the storage (the caller saves the storage's
// file). 0 when either is null or a value cannot be stored (the storage is
// then unchanged), else 1.
ZN_MUSKAREL_API int ZnSummWriteSummInfo(qk::Storage* root, CDocSummary* summary);

// Shows the modal "Document Properties" sheet (its pages "Summary" and
// "Statistics"); OK writes title, subject, author, keywords, comments and
// template back. Does nothing for null or without a running wx application.
ZN_MUSKAREL_API void ZnSummShowMuskarel(CDocSummary* summary);

// Frees a summary; null is ignored.
ZN_MUSKAREL_API void ZnSummRelease(CDocSummary* summary);

// Makes the desktop know documents with the extension (such as ".qkn"): a
// shared-mime-info type and a desktop entry that opens it with this program,
// under the user's XDG data folder, each written only when absent.
ZN_MUSKAREL_API void znSummRegKey(const char* extension);
