#pragma once
// Audio recorder plug-in: 16 kHz mono 16-bit PCM over GStreamer, from the microphone (pulsesrc),
// from a WAV file played in real time and then silence (TADARIMA_AUDIO_FILE), or from a test tone
// (TADARIMA_AUDIO_TEST_TONE=1).
#include "td_embed_view.h"

G_BEGIN_DECLS
void record_linux_plugin_register_with_registrar(TdEmbedPluginRegistrar* registrar);
G_END_DECLS

#ifdef __cplusplus
#include <memory>
#include <string>

namespace td::embed {

inline constexpr std::size_t kChunkBytes = 3200;  // 100 ms at 16 kHz, 16-bit mono

class GstAudioRecorder final : public AudioRecorder {
public:
  struct Source {
    enum class Kind { Microphone, File, TestTone };
    Kind kind = Kind::Microphone;
    std::string path;  // the WAV file, for Kind::File
    // TADARIMA_AUDIO_FILE (a WAV file) first, then TADARIMA_AUDIO_TEST_TONE=1, else the microphone.
    static Source fromEnvironment();
  };

  explicit GstAudioRecorder(Source source = Source::fromEnvironment());
  ~GstAudioRecorder() override;

  bool hasPermission() override;
  bool start(std::function<void(const std::vector<std::uint8_t>&)> onChunk,
             std::function<void(const std::string&)> onError, std::string* error) override;
  void stop() override;
  bool isRecording() const override;

  struct Session;

private:
  Source source_;
  std::shared_ptr<Session> session_;
};

}  // namespace td::embed
#endif
