#pragma once
// A one-line progress bar with the caption of the current step, drawn on a
// terminal only: a log file or a pipe gets none of its carriage returns.

#include <string>

class TTerminalProgress {
public:
    // Draws on the descriptor only when it is a terminal and `wanted`.
    explicit TTerminalProgress(int fd = 2, bool wanted = true);
    ~TTerminalProgress();  // leaves the line empty
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;

    bool Active() const { return fActive; }
    void Caption(const std::string& text);
    void Update(int value, int maxValue);
    // Clears the bar so that other output starts on an empty line.
    void Clear();

private:
    void Draw();
    int fFd;
    bool fActive;
    bool fShown = false;
    std::string fCaption;
    int fPercent = 0;
    std::string fLast;  // the line last drawn, to skip redrawing the same
};
