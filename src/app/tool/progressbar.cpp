/*
 * Draws a bar on standard error and redraws it in place with a carriage return. The last drawn
 * percentage is kept, so frequent calls to update cost little. finish resets that state, so one
 * object can serve several runs, and a second finish writes nothing.
 */
#include "app/tool/progressbar.h"

#include "platform/os/terminal.h"

#include <algorithm>
#include <cstdio>

namespace App::Tool {
namespace {
constexpr int BAR_WIDTH = 40;
}

ProgressBar::ProgressBar() : m_enabled(Platform::isTerminal(stderr)) {}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(double fraction)
{
    if (!m_enabled)
        return;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
    if (percent == m_percent)
        return;
    m_percent = percent;
    // Integer division rounds down: 33 percent fills 33 * 40 / 100 = 13 cells.
    const int filled = percent * BAR_WIDTH / 100;
    char bar[BAR_WIDTH + 1];
    std::fill(bar, bar + filled, '#');
    std::fill(bar + filled, bar + BAR_WIDTH, '.');
    bar[BAR_WIDTH] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressBar::finish()
{
    if (m_drawn) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        m_drawn = false;
    }
    m_percent = -1;
}

} // namespace App::Tool
