#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// Where the formatting helper writes: the free bytes from `libre` to `fin` of a buffer that
// belongs to someone else, a terminal's output buffer or a string.
class Destination {
  public:
    // Makes at least `taille` bytes free from `libre` on, moving the window if need be; false
    // when the owner cannot hold that many at once.
    [[nodiscard]] virtual bool liberer(std::size_t taille) = 0;

    char* libre = nullptr;
    char* fin = nullptr;

  protected:
    Destination() = default;
    Destination(const Destination&) = delete;  // the window points into the owner's own bytes
    Destination& operator=(const Destination&) = delete;
    ~Destination() = default;
};

// Bytes of a fixed size that a text must fit in whole. A text that needs more is marked as
// overflowing, and what it left in the bytes is not to be used.
class DestinationFixe final : public Destination {
  public:
    DestinationFixe(char* debut, std::size_t taille) {
        libre = debut;
        fin = debut + taille;
    }
    [[nodiscard]] bool liberer(std::size_t taille) override;
    [[nodiscard]] bool deborde() const { return deborde_; }

  private:
    bool deborde_ = false;
};

// The one formatting helper: printf formats, checked by the compiler at every call, written in
// place at the destination's free bytes.
[[gnu::format(printf, 2, 0)]] void vformaterDans(Destination& destination, const char* format,
                                                 std::va_list arguments);
[[gnu::format(printf, 2, 3)]] void formaterDans(Destination& destination, const char* format, ...);
// The same into a string of its own, for texts that are not written to the terminal.
[[nodiscard]] [[gnu::format(printf, 1, 2)]] std::string formater(const char* format, ...);
[[nodiscard]] [[gnu::format(printf, 1, 0)]] std::string vformater(const char* format,
                                                                  std::va_list arguments);
