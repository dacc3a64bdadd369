// Start-up timing seen from the screen: starts a program and polls the X
// screen until a rectangle shows a painted page (more than LIMIAR distinct
// colours), then, optionally, until a second rectangle is covered by a
// window (90% of its pixels not the black root).
//   pintura X Y L A LIMIAR [X2 Y2 L2 A2] -- PROGRAMA ARGS...
// Prints "pid N", "pintou MS", "principal MS" (ms since just before exec).
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double agora_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

#define SLOTS 4096
static int cores(XImage* im, int limite) {
  static unsigned long tabela[SLOTS];
  static unsigned char usado[SLOTS];
  memset(usado, 0, sizeof usado);
  int n = 0;
  for (int y = 0; y < im->height; ++y)
    for (int x = 0; x < im->width; ++x) {
      unsigned long p = XGetPixel(im, x, y) & 0xffffff;
      unsigned h = (unsigned)((p * 2654435761u) >> 8) % SLOTS;
      while (usado[h] && tabela[h] != p) h = (h + 1) % SLOTS;
      if (!usado[h]) {
        usado[h] = 1;
        tabela[h] = p;
        if (++n > limite) return n;
      }
    }
  return n;
}

static double coberto(XImage* im) {
  long nao_preto = 0;
  for (int y = 0; y < im->height; ++y)
    for (int x = 0; x < im->width; ++x)
      if (XGetPixel(im, x, y) & 0xffffff) ++nao_preto;
  return (double)nao_preto / ((double)im->width * im->height);
}

int main(int argc, char** argv) {
  int sep = 0;
  for (int i = 1; i < argc; ++i)
    if (!strcmp(argv[i], "--")) {
      sep = i;
      break;
    }
  if (sep != 6 && sep != 10) {
    fprintf(stderr, "uso: pintura X Y L A LIMIAR [X2 Y2 L2 A2] -- PROGRAMA ARGS...\n");
    return 2;
  }
  int x = atoi(argv[1]), y = atoi(argv[2]), l = atoi(argv[3]), a = atoi(argv[4]), limiar = atoi(argv[5]);
  int x2 = 0, y2 = 0, l2 = 0, a2 = 0;
  if (sep == 10) {
    x2 = atoi(argv[6]);
    y2 = atoi(argv[7]);
    l2 = atoi(argv[8]);
    a2 = atoi(argv[9]);
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "sem display\n");
    return 2;
  }
  Window raiz = DefaultRootWindow(d);

  double t0 = agora_ms();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // The program must not hold our standard output open after we end.
    int nulo = open("/dev/null", O_WRONLY);
    dup2(nulo, 1);
    dup2(nulo, 2);
    execvp(argv[sep + 1], argv + sep + 1);
    _exit(127);
  }
  printf("pid %d\n", pid);
  fflush(stdout);
  int pintou = 0;
  while (agora_ms() - t0 < 30000) {
    if (!pintou) {
      XImage* im = XGetImage(d, raiz, x, y, l, a, AllPlanes, ZPixmap);
      if (im && cores(im, limiar) > limiar) {
        printf("pintou %.1f\n", agora_ms() - t0);
        fflush(stdout);
        pintou = 1;
        if (sep == 6) {
          XDestroyImage(im);
          return 0;
        }
      }
      if (im) XDestroyImage(im);
    } else {
      XImage* im = XGetImage(d, raiz, x2, y2, l2, a2, AllPlanes, ZPixmap);
      if (im && coberto(im) >= 0.9) {
        printf("principal %.1f\n", agora_ms() - t0);
        fflush(stdout);
        XDestroyImage(im);
        return 0;
      }
      if (im) XDestroyImage(im);
    }
    usleep(2000);
  }
  printf("tempo esgotado\n");
  return 1;
}
