// The document file: the document's streams in the root storage of a compound file.
#include <span>

#include "platform/archive.h"
#include "platform/storage/storage.h"
#include "viewframe/core/docdata.h"

namespace qk {

void CQkDocumentData::SaveToStorage(Storage& root) {
    root.SetStream(kContentsStream, StoreContents());
    root.SetStream(kPrintDataStream, StorePrintData());
    root.SetStream(kSymbolDataStream, StoreSymbolData());
    StoreExtraStreams(root);
}

void CQkDocumentData::LoadFromStorage(const Storage& root) {
    try {
        LoadExtraStreams(root);
    } catch (const FormatError& e) {
        throw DocumentError(IDS_NOT_A_DOCUMENT, e.what());
    }
    try {
        LoadStreams(root.Stream(kContentsStream), root.Stream(kPrintDataStream), root.Stream(kSymbolDataStream));
    } catch (...) {
        DiscardExtraStreams();
        throw;
    }
    CommitExtraStreams();
}

void CQkDocumentData::SaveFile(const std::string& path) {
    Storage root;
    // Every stream is made in memory first: one that cannot be made fails the
    // save before the file is touched.
    try {
        SaveToStorage(root);
        WriteCompoundFile(root, path);
    } catch (const StorageError& e) {
        throw DocumentError(IDS_SAVE_FAILED, e.what(), e.Errno());
    } catch (const std::exception& e) {
        throw DocumentError(IDS_SAVE_FAILED, e.what());
    }
}

void CQkDocumentData::LoadFile(const std::string& path) {
    Storage root;
    try {
        root = ReadCompoundFile(path);
    } catch (const StorageError& e) {
        throw DocumentError(IDS_NOT_A_DOCUMENT, e.what());
    }
    LoadFromStorage(root);
}

void CQkDocumentData::LoadBytes(const uint8_t* data, std::size_t size) {
    Storage root;
    try {
        root = ReadCompoundBytes(std::span<const uint8_t>(data, size));
    } catch (const StorageError& e) {
        throw DocumentError(IDS_NOT_A_DOCUMENT, e.what());
    }
    LoadFromStorage(root);
}

}  // namespace qk
