/*
 * Backs two defaults of BrimlookParts, the clock and the process end, with the standard library.
 */
#include "app/parts.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/console.h"

namespace {

class SteadyClock : public Clock {
public:
    double now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void sleep_for(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
};

}  // namespace

std::shared_ptr<Clock> make_steady_clock() { return std::make_shared<SteadyClock>(); }

void end_process_now(int status) {
    // _Exit need not flush buffered output, so pending lines are written out first.
    console::flush();
    std::_Exit(status);
}
