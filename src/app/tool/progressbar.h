#pragma once
// A one-line progress bar on standard error, drawn only when standard error is a terminal.
#include <QString>

namespace App::Tool {

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    // fraction from 0 to 1; redraws only when the shown percentage changes.
    void update(double fraction);
    // Ends the line (when something was drawn).
    void finish();

private:
    bool m_enabled;
    bool m_drawn = false;
    int m_percent = -1;
};

} // namespace App::Tool
