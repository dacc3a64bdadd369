#pragma once
// Ownership of COM values: Com<T> releases its reference; Manipulador is a
// completion or event handler that runs a std::function (and keeps its
// exceptions from the runtime); TextoDoCom frees a string the runtime
// allocated with CoTaskMemAlloc.
#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::casco_webview2 {

template <class T>
class Com {
 public:
  Com() = default;
  explicit Com(T* p) : p_(p) {}  // takes over a reference
  Com(const Com& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Com& operator=(Com o) {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Com() {
    if (p_) p_->Release();
  }
  // Shares a reference someone else owns (a handler's argument).
  static Com emprestado(T* p) {
    if (p) p->AddRef();
    return Com(p);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** saida() {
    *this = Com();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// Inside a catch block: logs the exception and answers E_UNEXPECTED.
HRESULT falha_no_manipulador() noexcept;

template <class I, const GUID& kIid, class... A>
class Manipulador final : public I {
 public:
  explicit Manipulador(std::function<HRESULT(A...)> f) : f_(std::move(f)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *p = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *p = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --referencias_;
    if (n == 0) delete this;
    return n;
  }
  // The runtime's code is below us: no C++ exception may unwind into it.
  HRESULT STDMETHODCALLTYPE Invoke(A... a) override {
    try {
      return f_(a...);
    } catch (...) {
      return falha_no_manipulador();
    }
  }

 private:
  std::atomic<ULONG> referencias_{1};
  std::function<HRESULT(A...)> f_;
};

// Makes a handler with one reference, for Com to hold while it is passed on.
template <class I, const GUID& kIid, class... A, class F>
Com<I> manipulador(F f) {
  return Com<I>(new Manipulador<I, kIid, A...>(std::function<HRESULT(A...)>(std::move(f))));
}

class TextoDoCom {
 public:
  TextoDoCom() = default;
  ~TextoDoCom() { ::CoTaskMemFree(p_); }
  TextoDoCom(const TextoDoCom&) = delete;
  TextoDoCom& operator=(const TextoDoCom&) = delete;
  LPWSTR* saida() { return &p_; }
  std::string utf8() const { return p_ ? plataforma::para_utf8(p_) : std::string(); }

 private:
  LPWSTR p_ = nullptr;
};

}  // namespace orvan::casco_webview2
