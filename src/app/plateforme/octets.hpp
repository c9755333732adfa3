#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The C locale's white space, which separates the numbers of the console and of the data files.
inline constexpr std::string_view BLANCS = " \t\n\v\f\r";
// Two comparisons rather than a search of BLANCS: the scanners ask it of every byte they read.
[[nodiscard]] constexpr bool estBlanc(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
static_assert(BLANCS == " \t\n\v\f\r", "estBlanc takes the space, and \\t to \\r in a row");

// A short field of decimal digits and nothing else (a date's year, its month...): no sign, no
// blank. The caller bounds its length, so that the value cannot overflow.
[[nodiscard]] constexpr std::optional<int32_t> chiffresDecimaux(std::string_view texte) {
    int32_t valeur = 0;
    for (const char c : texte) {
        if (c < '0' || c > '9') return std::nullopt;
        valeur = valeur * 10 + (c - '0');
    }
    return valeur;
}

// Where the program's input bytes come from. The program's own small interface rather than a
// std::streambuf, which would bring the C++ library's locale into memory for nothing.
class SourceOctets {
  public:
    SourceOctets() = default;
    SourceOctets(const SourceOctets&) = delete;
    SourceOctets& operator=(const SourceOctets&) = delete;
    virtual ~SourceOctets() = default;

    // The next bytes, valid until the next call; empty once the input has ended, and from then on.
    [[nodiscard]] virtual std::string_view suivants() = 0;
    // Whether suivants() may have to wait for the bytes: output worth seeing is sent first.
    [[nodiscard]] virtual bool peutAttendre() const = 0;
};

// Where output bytes go, each call's bytes whole.
class PuitsOctets {
  public:
    PuitsOctets() = default;
    PuitsOctets(const PuitsOctets&) = delete;
    PuitsOctets& operator=(const PuitsOctets&) = delete;
    virtual ~PuitsOctets() = default;

    virtual void ecrire(std::string_view octets) = 0;
    // The errno of the first write that failed, 0 while none has.
    [[nodiscard]] virtual int erreur() const { return 0; }
};

// Reads a file descriptor a buffer at a time, so that the program decides itself when to read.
class SourceFd : public SourceOctets {
  public:
    explicit SourceFd(int fd) : fd_(fd) {}
    [[nodiscard]] std::string_view suivants() override;
    [[nodiscard]] bool peutAttendre() const override { return true; }

  private:
    int fd_;
    bool fini_ = false;
    std::array<char, 1 << 16> tampon_;
};

// Hands out bytes held in memory, all at once; the caller keeps them alive.
class SourceMemoire : public SourceOctets {
  public:
    explicit SourceMemoire(std::string_view octets) : octets_(octets) {}
    [[nodiscard]] std::string_view suivants() override;
    [[nodiscard]] bool peutAttendre() const override { return false; }

  private:
    std::string_view octets_;
};

// Writes to a file descriptor. After a write has failed, nothing more is written: the bytes
// that follow it would reach the reader with a hole before them.
class PuitsFd : public PuitsOctets {
  public:
    explicit PuitsFd(int fd) : fd_(fd) {}
    void ecrire(std::string_view octets) override;
    [[nodiscard]] int erreur() const override { return erreur_; }

  private:
    int fd_;
    int erreur_ = 0;
};

// Keeps every byte written, in order.
class PuitsMemoire : public PuitsOctets {
  public:
    void ecrire(std::string_view octets) override { texte_.append(octets); }
    [[nodiscard]] const std::string& texte() const { return texte_; }

  private:
    std::string texte_;
};

// read() and write() on a file descriptor, each tried again when a signal interrupts it: the
// bytes read (0 at the end, -1 with errno on a failure); 0 once every byte is written, or the
// errno of the write that failed.
[[nodiscard]] long lireFd(int fd, char* tampon, std::size_t taille);
[[nodiscard]] int ecrireFd(int fd, std::string_view octets);

// A standard stream the caller closed stays unusable, but its number is taken: otherwise the next
// file the program opens (a lock, a data file) would get it, and messages would go into it.
void occuperFluxFermes();
