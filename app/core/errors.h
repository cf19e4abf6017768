#pragma once
// The failure values of the application. Every failure carries a message; its text form (what()) is
// what screens show, with a leading "Exception: " removed where they ask for it.
#include <cstddef>
#include <exception>
#include <string>

namespace td {

// Base of all our failures. what() is the full text form.
class Failure : public std::exception {
public:
  explicit Failure(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const noexcept { return text_; }

private:
  std::string text_;
};

// Plain failure: text form "Exception: " + message.
class Exception : public Failure {
public:
  explicit Exception(std::string message) : Failure("Exception: " + message), message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

private:
  std::string message_;
};

// The service error: a status and the answer's "detail" (or "Gagal (<status>)").
class ApiStatusException : public Exception {
public:
  ApiStatusException(int statusCode, std::string message) : Exception(std::move(message)), statusCode_(statusCode) {}
  int statusCode() const noexcept { return statusCode_; }

private:
  int statusCode_;
};

// A 401 on the operations that hand the session back to the caller. It has no message of its own.
class Unauthorized : public Failure {
public:
  Unauthorized() : Failure("Sesi berakhir (401)") {}
};

// State error: text form "Bad state: " + message.
class StateError : public Failure {
public:
  explicit StateError(std::string message) : Failure("Bad state: " + message), message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

private:
  std::string message_;
};

// A time limit ran out. The text form always contains "TimeoutException" (screens match "timeout").
class TimeoutException : public Failure {
public:
  explicit TimeoutException(std::string message) : Failure("TimeoutException: " + message) {}
  // The form of a limit of `millis`: "TimeoutException after 0:00:06.000000: Future not completed".
  TimeoutException(long long millis, const std::string& message);
};

// Invalid argument: text form "Invalid argument(s): " + message.
class ArgumentError : public Failure {
public:
  explicit ArgumentError(std::string message) : Failure("Invalid argument(s): " + message) {}
};

// Malformed input (JSON, files): text form "FormatException: " + message.
class FormatException : public Failure {
public:
  explicit FormatException(std::string message)
      : Failure("FormatException: " + message), message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

private:
  std::string message_;
};

// A request aborted through its GCancellable: never retried, never shown as a time-out.
class Aborted : public Failure {
public:
  Aborted() : Failure("Aborted") {}
};

// A transport failure of the HTTP client or a socket (connection refused, reset, closed...). Its
// message is the application's, in the user's language, so its text form is a plain failure's
// ("Exception: " + message), shown as the other failures are.
class ConnectionError : public Failure {
public:
  // `requestSent` false only when the request certainly never left (refused connection, unknown
  // name, TLS failure): then the service cannot have acted on it.
  explicit ConnectionError(std::string message, bool requestSent = true)
      : Failure("Exception: " + message), requestSent_(requestSent) {}
  bool requestSent() const noexcept { return requestSent_; }

private:
  bool requestSent_;
};

// An answer whose body is larger than the call reads: stated by its Content-Length, or found while
// reading. The body is abandoned, never kept.
class ResponseTooLarge : public ConnectionError {
public:
  explicit ResponseTooLarge(std::size_t limit)
      : ConnectionError("Jawaban lebih besar dari " + std::to_string(limit) + " bita") {}
};

bool isUnauthorized(const std::exception& e) noexcept;
bool isUnauthorized(const std::exception_ptr& e) noexcept;

// Text form of any exception (what()), for any exception_ptr.
std::string errorText(const std::exception_ptr& e);
// The text a screen shows: the text form with one leading "Exception: " removed.
std::string shownText(const std::exception_ptr& e);
std::string stripExceptionPrefix(const std::string& text);

}  // namespace td
