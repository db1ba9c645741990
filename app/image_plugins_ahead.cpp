#include "image_plugins_ahead.h"

#include <QImageReader>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace tandex::app {

namespace {

std::atomic<bool> refuseNext{false};

}  // namespace

bool ImagePluginsAhead::Start() {
    if (thread_.joinable()) return true;
    try {
        if (refuseNext.exchange(false)) throw std::system_error(EAGAIN, std::generic_category());
        // Listing the formats the plugins read loads every plugin, as a
        // picture's first read does; nothing here is kept.
        thread_ = std::thread([] { (void)QImageReader::supportedImageFormats(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ImagePluginsAhead::Join() {
    if (thread_.joinable()) thread_.join();
}

void ImagePluginsAhead::RefuseNextStart() { refuseNext.store(true); }

}  // namespace tandex::app
