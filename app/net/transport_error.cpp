// The transport's failures in the user's language. libsoup and GIO speak English ("Could not
// connect to 127.0.0.1: Connection refused"), and their texts reach the screens unchanged.
#include <libsoup/soup.h>

#include "core/gobj.h"
#include "net/net.h"

namespace td {

namespace {

std::string hostOf(std::string_view url) {
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return "server";
  const char* host = g_uri_get_host(uri);
  std::string out = host && *host ? host : "server";
  g_uri_unref(uri);
  return out;
}

// Its message for the user, naming the host ("Tidak bisa terhubung ke 127.0.0.1: sambungan ditolak").
std::string transportFailureText(TransportFailure kind, std::string_view host) {
  const std::string h(host);
  switch (kind) {
    case TransportFailure::refused: return "Tidak bisa terhubung ke " + h + ": sambungan ditolak";
    case TransportFailure::unreachable: return "Tidak bisa terhubung ke " + h + ": jaringan tidak terjangkau";
    case TransportFailure::nameNotFound: return "Alamat server " + h + " tidak ditemukan";
    case TransportFailure::timedOut: return "Waktu menghubungi " + h + " habis";
    case TransportFailure::tls: return "Sambungan aman ke " + h + " gagal";
    case TransportFailure::closed: return "Sambungan ke " + h + " terputus sebelum jawaban lengkap";
    case TransportFailure::other: break;
  }
  return "Sambungan ke " + h + " gagal";
}

TransportFailure transportFailureOf(const GError* e) {
  if (!e) return TransportFailure::other;
  if (e->domain == G_IO_ERROR) {
    switch (e->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return TransportFailure::refused;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE: return TransportFailure::unreachable;
      case G_IO_ERROR_HOST_NOT_FOUND: return TransportFailure::nameNotFound;
      case G_IO_ERROR_TIMED_OUT: return TransportFailure::timedOut;
      case G_IO_ERROR_CONNECTION_CLOSED:  // also a broken pipe
      case G_IO_ERROR_PARTIAL_INPUT:
      case G_IO_ERROR_NOT_CONNECTED: return TransportFailure::closed;
      default: return TransportFailure::other;
    }
  }
  if (e->domain == G_RESOLVER_ERROR) return TransportFailure::nameNotFound;
  if (e->domain == G_TLS_ERROR) return TransportFailure::tls;
  // An answer that cannot be read as HTTP: the connection carried something else, or broke off.
  if (e->domain == SOUP_SESSION_ERROR && e->code == SOUP_SESSION_ERROR_PARSING) return TransportFailure::closed;
  return TransportFailure::other;
}

}  // namespace

ConnectionError transportFailure(const GError* e, std::string_view url, bool requestSent) {
  return ConnectionError(transportFailureText(transportFailureOf(e), hostOf(url)), requestSent);
}

ConnectionError transportFailure(TransportFailure kind, std::string_view url, bool requestSent) {
  return ConnectionError(transportFailureText(kind, hostOf(url)), requestSent);
}

std::string noAnswerText(Millis limit) {
  return "Server tidak menjawab dalam " + std::to_string((limit.count() + 999) / 1000) + " detik";
}

std::string stalledBodyText(Millis limit) {
  return "Jawaban server terhenti lebih dari " + std::to_string((limit.count() + 999) / 1000) + " detik";
}

}  // namespace td
