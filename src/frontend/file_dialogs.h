// SPDX-License-Identifier: GPL-3.0-or-later
// The host's file dialogs: the core describes the dialog it needs (title,
// file types, initial directory, proposed name) and the host shows it and
// returns the user's choice. The desktop program shows real dialogs; the
// headless runner answers with the paths given on its command line; tests
// script the answers and record the requests.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace kivrel {

struct FileTypeFilter {
    std::string description; // "Status (*.sm7)"
    std::string patterns;    // "*.sm7", several separated by ';'
};

struct FileDialogRequest {
    std::string title;
    std::vector<FileTypeFilter> filters;
    int selectedFilter = 1;       // 1-based index into filters
    std::string initialDirectory; // empty: the host's choice
    std::string proposedName;     // initial file name, may be empty
    std::string defaultExtension; // without the dot; appended when the user types none
    bool showReadOnlyBox = false; // open dialogs only
};

struct FileDialogResult {
    bool accepted = false; // false: the user cancelled
    std::string path;      // the chosen file, a full path
    int filterIndex = 1;   // 1-based index of the file type chosen
    bool readOnly = false; // the read-only box was ticked
};

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // An open dialog that accepts existing files only.
    virtual FileDialogResult openFile(const FileDialogRequest& request) = 0;
    // A save dialog that asks before overwriting an existing file.
    virtual FileDialogResult saveFile(const FileDialogRequest& request) = 0;
};

// Answers from a queue (an empty queue cancels) and records every request.
class ScriptedFileDialogs final : public FileDialogs {
  public:
    struct Request {
        bool save = false;
        FileDialogRequest dialog;
    };

    FileDialogResult openFile(const FileDialogRequest& request) override {
        return answer(false, request);
    }
    FileDialogResult saveFile(const FileDialogRequest& request) override {
        return answer(true, request);
    }

    // Queues an answer choosing path.
    void choose(const std::string& path, int filterIndex = 1, bool readOnly = false) {
        answers.push_back(FileDialogResult{true, path, filterIndex, readOnly});
    }
    void cancel() { answers.push_back(FileDialogResult{}); }

    std::deque<FileDialogResult> answers;
    std::vector<Request> requests;

  private:
    FileDialogResult answer(bool save, const FileDialogRequest& request) {
        requests.push_back(Request{save, request});
        if (answers.empty()) return {};
        FileDialogResult result = answers.front();
        answers.pop_front();
        return result;
    }
};

} // namespace kivrel
