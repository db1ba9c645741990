#include "image_plugins_ahead.h"

#include <QImageReader>

namespace tandex::app {

bool ImagePluginsAhead::Start() {
    if (thread_.Running()) return true;
    // Listing the formats the plugins read loads every plugin, as a
    // picture's first read does; nothing here is kept.
    return thread_.Start([] { (void)QImageReader::supportedImageFormats(); }, config::TWorkerThread::irGoWithout);
}

void ImagePluginsAhead::Join() { thread_.Join(); }

void ImagePluginsAhead::RefuseNextStart() { config::TWorkerThread::RefuseStarts(1); }

}  // namespace tandex::app
