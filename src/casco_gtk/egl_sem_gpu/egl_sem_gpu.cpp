// An EGL vendor for libglvnd with no GPU behind it: one surfaceless display
// that initialises and offers no configuration, so no context or surface can
// be made. The launcher hands it to WebKit's processes when nothing is
// composited (casco_gtk/correcoes.cpp says why). Whatever asks it for GL
// gets an EGL error and draws without GL, as WebKit already does for the
// pages when compositing is off.
//
// libglvnd loads a vendor by the JSON file next to this library, calls
// __egl_Main for its callbacks, and rejects a vendor that lacks any EGL 1.4
// entry point or supports neither OpenGL nor OpenGL ES; every entry point
// below exists for that reason, most of them only to fail.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glvnd/libeglabi.h>

#include <cstring>
#include <utility>

namespace {

const __EGLapiExports* g_libglvnd = nullptr;
thread_local EGLint t_erro = EGL_SUCCESS;
int g_tela = 0;  // its address is the one display's handle

EGLDisplay nossa_tela() { return static_cast<EGLDisplay>(&g_tela); }

template <typename T>
T falhar(EGLint erro, T resposta) {
  t_erro = erro;
  if (g_libglvnd) g_libglvnd->setEGLError(erro);
  return resposta;
}

bool nossa(EGLDisplay tela) { return tela == nossa_tela(); }

// --- what libglvnd asks of a vendor
EGLDisplay tela_da_plataforma(EGLenum plataforma, void*, const EGLAttrib*) {
  return plataforma == EGL_PLATFORM_SURFACELESS_MESA ? nossa_tela() : EGL_NO_DISPLAY;
}
EGLBoolean aceita_api(EGLenum api) { return api == EGL_OPENGL_ES_API; }
const char* texto_do_fornecedor(int nome) {
  return nome == __EGL_VENDOR_STRING_PLATFORM_EXTENSIONS ? "EGL_MESA_platform_surfaceless" : nullptr;
}
void* endereco_de_despacho(const char*) { return nullptr; }
void indice_de_despacho(const char*, int) {}

// --- EGL
EGLBoolean iniciar(EGLDisplay tela, EGLint* maior, EGLint* menor) {
  if (!nossa(tela)) return falhar(EGL_BAD_DISPLAY, EGLBoolean(EGL_FALSE));
  if (maior) *maior = 1;
  if (menor) *menor = 5;
  return EGL_TRUE;
}
EGLBoolean terminar(EGLDisplay tela) {
  return nossa(tela) ? EGLBoolean(EGL_TRUE) : falhar(EGL_BAD_DISPLAY, EGLBoolean(EGL_FALSE));
}
const char* consultar_texto(EGLDisplay tela, EGLint nome) {
  if (tela == EGL_NO_DISPLAY)
    return nome == EGL_EXTENSIONS ? "EGL_EXT_platform_base EGL_MESA_platform_surfaceless"
                                  : falhar(EGL_BAD_DISPLAY, static_cast<const char*>(nullptr));
  if (!nossa(tela)) return falhar(EGL_BAD_DISPLAY, static_cast<const char*>(nullptr));
  switch (nome) {
    case EGL_VENDOR:
      return "Orvan (sem GPU)";
    case EGL_VERSION:
      return "1.5";
    case EGL_EXTENSIONS:
      return "";
    case EGL_CLIENT_APIS:
      return "OpenGL_ES";
  }
  return falhar(EGL_BAD_PARAMETER, static_cast<const char*>(nullptr));
}
EGLBoolean configuracoes(EGLDisplay tela, EGLConfig*, EGLint, EGLint* quantas) {
  if (!nossa(tela)) return falhar(EGL_BAD_DISPLAY, EGLBoolean(EGL_FALSE));
  if (!quantas) return falhar(EGL_BAD_PARAMETER, EGLBoolean(EGL_FALSE));
  *quantas = 0;
  return EGL_TRUE;
}
EGLBoolean escolher_configuracao(EGLDisplay tela, const EGLint*, EGLConfig* lista, EGLint tamanho, EGLint* quantas) {
  return configuracoes(tela, lista, tamanho, quantas);
}
EGLBoolean tornar_atual(EGLDisplay, EGLSurface desenho, EGLSurface leitura, EGLContext contexto) {
  // Releasing is all that can be asked: there is never a context.
  if (contexto == EGL_NO_CONTEXT && desenho == EGL_NO_SURFACE && leitura == EGL_NO_SURFACE) return EGL_TRUE;
  return falhar(EGL_BAD_CONTEXT, EGLBoolean(EGL_FALSE));
}
EGLint ultimo_erro() { return std::exchange(t_erro, EGL_SUCCESS); }
EGLBoolean sempre() { return EGL_TRUE; }
// No configuration exists, so every object made from one is refused.
EGLBoolean recusar_configuracao() { return falhar(EGL_BAD_CONFIG, EGLBoolean(EGL_FALSE)); }
void* recusar_objeto() { return falhar(EGL_BAD_CONFIG, static_cast<void*>(nullptr)); }
// Nothing exists to query, destroy, swap or bind.
EGLBoolean recusar_uso() { return falhar(EGL_BAD_SURFACE, EGLBoolean(EGL_FALSE)); }

struct Entrada {
  const char* nome;
  void* funcao;
};
template <typename F>
void* ponteiro(F* f) {
  return reinterpret_cast<void*>(f);
}
const Entrada kEntradas[] = {
    {"eglInitialize", ponteiro(iniciar)},
    {"eglTerminate", ponteiro(terminar)},
    {"eglQueryString", ponteiro(consultar_texto)},
    {"eglGetConfigs", ponteiro(configuracoes)},
    {"eglChooseConfig", ponteiro(escolher_configuracao)},
    {"eglMakeCurrent", ponteiro(tornar_atual)},
    {"eglGetError", ponteiro(ultimo_erro)},
    {"eglReleaseThread", ponteiro(sempre)},
    {"eglWaitClient", ponteiro(sempre)},
    {"eglWaitGL", ponteiro(sempre)},
    {"eglWaitNative", ponteiro(sempre)},
    {"eglGetConfigAttrib", ponteiro(recusar_configuracao)},
    {"eglCreateContext", ponteiro(recusar_objeto)},
    {"eglCreateWindowSurface", ponteiro(recusar_objeto)},
    {"eglCreatePixmapSurface", ponteiro(recusar_objeto)},
    {"eglCreatePbufferSurface", ponteiro(recusar_objeto)},
    {"eglCreatePbufferFromClientBuffer", ponteiro(recusar_objeto)},
    {"eglDestroyContext", ponteiro(recusar_uso)},
    {"eglDestroySurface", ponteiro(recusar_uso)},
    {"eglQueryContext", ponteiro(recusar_uso)},
    {"eglQuerySurface", ponteiro(recusar_uso)},
    {"eglSurfaceAttrib", ponteiro(recusar_uso)},
    {"eglSwapBuffers", ponteiro(recusar_uso)},
    {"eglSwapInterval", ponteiro(recusar_uso)},
    {"eglCopyBuffers", ponteiro(recusar_uso)},
    {"eglBindTexImage", ponteiro(recusar_uso)},
    {"eglReleaseTexImage", ponteiro(recusar_uso)},
};

void* endereco(const char* nome) {
  for (const Entrada& e : kEntradas)
    if (std::strcmp(e.nome, nome) == 0) return e.funcao;
  return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) EGLBoolean __egl_Main(uint32_t versao,
                                                                        const __EGLapiExports* exportacoes,
                                                                        __EGLvendorInfo*,
                                                                        __EGLapiImports* importacoes) {
  if (EGL_VENDOR_ABI_GET_MAJOR_VERSION(versao) != EGL_VENDOR_ABI_MAJOR_VERSION) return EGL_FALSE;
  g_libglvnd = exportacoes;
  importacoes->getPlatformDisplay = tela_da_plataforma;
  importacoes->getSupportsAPI = aceita_api;
  importacoes->getVendorString = texto_do_fornecedor;
  importacoes->getProcAddress = endereco;
  importacoes->getDispatchAddress = endereco_de_despacho;
  importacoes->setDispatchIndex = indice_de_despacho;
  return EGL_TRUE;
}
