#pragma once
// What the embedding offers the application library: its entry-point arguments, the view that shows
// the application's root widget, and the native plug-ins, reached by name through narrow interfaces.
// Header-only: the application library is loaded into the launcher's process and calls these
// through their virtual tables, without linking the embedding.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace td::embed {

// Plug-in names, as the launcher registers them.
inline constexpr const char* kFileChooserPlugin = "FileSelectorPlugin";
inline constexpr const char* kGtkIntegrationPlugin = "GtkPlugin";
inline constexpr const char* kAudioRecorderPlugin = "RecordLinuxPlugin";
inline constexpr const char* kUrlLauncherPlugin = "UrlLauncherPlugin";

class FileChooser {
public:
  virtual ~FileChooser() = default;
  // Asks for one image file; `done` gets its path, or nothing when the user cancels.
  virtual void openImage(GtkWindow* parent, std::function<void(std::optional<std::string>)> done) = 0;
  // Asks where to save a file: the dialog starts in `folder` with `defaultName` filled in and asks
  // before overwriting an existing file; `done` gets the chosen path, or nothing when the user
  // cancels.
  virtual void saveFile(GtkWindow* parent, const std::string& defaultName, const std::string& folder,
                        std::function<void(std::optional<std::string>)> done) = 0;
};

class GtkIntegration {
public:
  virtual ~GtkIntegration() = default;
  // The link that started the application, if any.
  virtual std::optional<std::string> initialLink() = 0;
  // Later links (every start is its own process, so none arrive on this platform).
  virtual void onLink(std::function<void(const std::string&)> listener) = 0;
};

class AudioRecorder {
public:
  virtual ~AudioRecorder() = default;
  // Whether the platform lets the application use the microphone (whether one is there shows at
  // `start`).
  virtual bool hasPermission() = 0;
  // Starts capture: chunks of 100 ms (3200 bytes) of 16-bit little-endian mono 16 kHz PCM, delivered
  // on the UI thread; `onError` once when capture fails or ends. False with `error` set when it
  // cannot start. Both messages are for the user: what is missing, in Indonesian.
  // Capture from a file (TADARIMA_AUDIO_FILE) plays it in real time; after its end capture goes on
  // as silence, as a microphone does, until `stop` (the file's last chunk filled up with it). After
  // `stop` neither callback is called again.
  virtual bool start(std::function<void(const std::vector<std::uint8_t>&)> onChunk,
                     std::function<void(const std::string&)> onError, std::string* error) = 0;
  virtual void stop() = 0;
  virtual bool isRecording() const = 0;
};

class UrlLauncher {
public:
  virtual ~UrlLauncher() = default;
  // Opens `url` with the desktop's handler; false with `error` set when that fails.
  virtual bool launch(const std::string& url, std::string* error) = 0;
};

class PluginRegistry {
public:
  virtual ~PluginRegistry() = default;
  // The plug-in registered under `name`, or nullptr.
  virtual void* lookup(const std::string& name) = 0;

  FileChooser* fileChooser() { return static_cast<FileChooser*>(lookup(kFileChooserPlugin)); }
  GtkIntegration* gtkIntegration() { return static_cast<GtkIntegration*>(lookup(kGtkIntegrationPlugin)); }
  AudioRecorder* audioRecorder() { return static_cast<AudioRecorder*>(lookup(kAudioRecorderPlugin)); }
  UrlLauncher* urlLauncher() { return static_cast<UrlLauncher*>(lookup(kUrlLauncherPlugin)); }
};

class AppHost {
public:
  virtual ~AppHost() = default;
  // The entry-point arguments (the command line after the program name).
  virtual const std::vector<std::string>& arguments() const = 0;
  // Shows `root` as the application's content (replacing the previous one, which is destroyed unless
  // the application holds a reference); the view emits "first-frame" once the first root has been
  // drawn. Until then the window is hidden and unmapped, so `root` is first drawn offscreen.
  virtual void setRoot(GtkWidget* root) = 0;
  // The view widget itself (its top-level window is the application's window).
  virtual GtkWidget* view() const = 0;
  virtual PluginRegistry& plugins() = 0;
};

// The application library's exported entry point, called once on the UI thread from an idle after
// the view is realised, when the launcher has registered every plug-in. The host lives as long as the
// view, i.e. until the application's window is destroyed.
using AppEntryFn = int (*)(AppHost* host);
inline constexpr const char* kAppEntrySymbol = "tadarima_app_main";
inline constexpr const char* kAppLibraryName = "libtadarima_app.so";

}  // namespace td::embed
