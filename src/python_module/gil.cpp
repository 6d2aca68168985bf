#include "python_module/gil.hpp"

#include <chrono>
#include <thread>

namespace orvix::native {

void park_thread_until_process_exit() noexcept {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

}  // namespace orvix::native
