#!/usr/bin/env python3
"""Start-up and memory of orvan-launcher against chromium --app, on Xvfb.

  bench/casco.py [--vezes 7] [--launcher build/bin/orvan-launcher] [--pagina DIST]

For each program, cold runs (its files evicted from the page cache with
posix_fadvise first) and warm runs, each in fresh data/config/home folders
(chromium: a fresh profile). Times come from the screen (bench/pintura.c):
process start -> the splash rectangle shows the painted page, and for the
launcher -> the main window covers its place. Memory is the largest sum over
the program's process tree (launcher + WebKit processes; chromium and all
its children) of RSS and PSS from /proc/<pid>/smaps_rollup, sampled until
2 s after both pages are loaded (chromium: a second --app window with the
main page). Prints medians.
"""
import argparse, glob, os, signal, statistics, subprocess, sys, tempfile, threading, time

LARG, ALT = 1280, 800
SPLASH = (420, 250, 440, 300)          # centred 440 x 300
FAIXA_PRINCIPAL = (190, 100, 900, 140)  # top of the centred 900 x 600, outside the splash
LIMIAR = 16
FLAGS_CHROMIUM = ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--no-first-run"]


def arvore(raiz):
    filhos = {}
    for st in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(st) as f:
                campos = f.read().rsplit(")", 1)[1].split()
            filhos.setdefault(int(campos[1]), []).append(int(st.split("/")[2]))
        except (OSError, IndexError, ValueError):
            pass
    todos, fila = [], [raiz]
    while fila:
        p = fila.pop()
        todos.append(p)
        fila.extend(filhos.get(p, []))
    return todos


def memoria(pids):
    rss = pss = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for linha in f:
                    if linha.startswith("Rss:"):
                        rss += int(linha.split()[1])
                    elif linha.startswith("Pss:"):
                        pss += int(linha.split()[1])
        except OSError:
            pass
    return rss, pss


def despejar(arquivos):
    for a in arquivos:
        try:
            fd = os.open(a, os.O_RDONLY)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)
        except OSError:
            pass


def encerrar(pids):
    for sinal in (signal.SIGTERM, signal.SIGKILL):
        for p in pids:
            try:
                os.kill(p, sinal)
            except OSError:
                pass
        time.sleep(0.3)
    for p in pids:
        try:
            os.waitpid(p, os.WNOHANG)
        except OSError:
            pass


def rodar(pintura, comando, ambiente, com_principal, depois_de_pintar=None):
    regioes = [str(v) for v in SPLASH] + [str(LIMIAR)]
    if com_principal:
        regioes += [str(v) for v in FAIXA_PRINCIPAL]
    proc = subprocess.Popen([pintura] + regioes + ["--"] + comando, env=ambiente, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    pid = int(proc.stdout.readline().split()[1])
    pico = [0, 0]
    parar = threading.Event()

    def amostrar():
        while not parar.is_set():
            rss, pss = memoria(arvore(pid))
            pico[0], pico[1] = max(pico[0], rss), max(pico[1], pss)
            time.sleep(0.1)

    t = threading.Thread(target=amostrar)
    t.start()
    resultado = {}
    for linha in proc.stdout:
        partes = linha.split()
        if partes[0] in ("pintou", "principal"):
            resultado[partes[0]] = float(partes[1])
            if partes[0] == "pintou" and depois_de_pintar:
                depois_de_pintar()
    proc.wait()
    time.sleep(2.0)
    parar.set()
    t.join()
    resultado["rss"], resultado["pss"] = pico
    encerrar(arvore(pid))
    time.sleep(0.5)
    return resultado


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vezes", type=int, default=7)
    ap.add_argument("--launcher", action="append", default=None,
                    help="repeat to compare builds in one run (runs interleaved)")
    ap.add_argument("--pagina", default="pagina/dist")
    ap.add_argument("--so", choices=["launcher", "chromium"], default=None)
    args = ap.parse_args()
    aqui = os.path.dirname(os.path.abspath(__file__))
    trabalho = tempfile.mkdtemp(prefix="orvan-bench-")
    pintura = os.path.join(trabalho, "pintura")
    subprocess.check_call(["gcc", "-O2", "-o", pintura, os.path.join(aqui, "pintura.c"), "-lX11"])

    leitura, escrita = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(escrita), "-screen", "0", f"{LARG}x{ALT}x24", "-nolisten", "tcp"],
                            pass_fds=[escrita], stderr=subprocess.DEVNULL)
    os.close(escrita)
    display = ":" + os.read(leitura, 16).decode().strip()
    servidor = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "-d",
                                 os.path.abspath(args.pagina)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
    porta = servidor.stdout.readline().split("port ")[1].split()[0]

    launchers = [os.path.abspath(l) for l in (args.launcher or ["build/bin/orvan-launcher"])]
    arquivos_webkit = glob.glob("/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so*") + \
        glob.glob("/usr/lib/x86_64-linux-gnu/libjavascriptcoregtk-4.1.so*") + \
        glob.glob("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/**", recursive=True) + \
        glob.glob("/usr/lib/x86_64-linux-gnu/libgtk-3.so*")
    arquivos_chromium = glob.glob("/usr/lib/chromium/**", recursive=True)

    print(f"display {display}, pagina em 127.0.0.1:{porta}", flush=True)
    tabelas = {}
    nomes = ["launcher"] if len(launchers) == 1 else [f"launcher{n}" for n in range(1, len(launchers) + 1)]
    for nome, caminho in zip(nomes, launchers):
        print(f"{nome} = {caminho}", flush=True)
    programas = (nomes if args.so != "chromium" else []) + (["chromium"] if args.so != "launcher" else [])
    # Rounds interleave the programs so load from other users of the machine
    # falls on all of them alike; each warm run follows its cold run at once.
    for i in range(args.vezes):
        for programa in programas:
            for modo in ("frio", "quente"):
                medidas = tabelas.setdefault((programa, modo), [])
                pasta = tempfile.mkdtemp(dir=trabalho)
                for p in ("dados", "config", "casa", "perfil"):
                    os.makedirs(os.path.join(pasta, p))
                amb = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", XDG_DATA_HOME=f"{pasta}/dados",
                           XDG_CONFIG_HOME=f"{pasta}/config", HOME=f"{pasta}/casa")
                amb.pop("WAYLAND_DISPLAY", None)
                if programa != "chromium":
                    launcher = launchers[nomes.index(programa)]
                    if modo == "frio":
                        despejar([launcher] + arquivos_webkit)
                    r = rodar(pintura, [launcher], amb, True)
                else:
                    if modo == "frio":
                        despejar(arquivos_chromium)
                    base = ["chromium", f"--user-data-dir={pasta}/perfil"] + FLAGS_CHROMIUM
                    splash = base + [f"--app=http://127.0.0.1:{porta}/splash.html", "--window-size=440,300",
                                     "--window-position=420,250"]
                    segunda = base + [f"--app=http://127.0.0.1:{porta}/index.html", "--window-size=900,600"]
                    r = rodar(pintura, splash, amb, False,
                              lambda: subprocess.Popen(segunda, env=amb, stdout=subprocess.DEVNULL,
                                                       stderr=subprocess.DEVNULL))
                medidas.append(r)
                print(programa, modo, i, r, flush=True)

    print()
    print("programa  modo    pintou(ms)  principal(ms)  RSS(MiB)  PSS(MiB)   medianas de", args.vezes)
    for (programa, modo), medidas in tabelas.items():
        def mediana(chave):
            v = [m[chave] for m in medidas if chave in m]
            return statistics.median(v) if v else float("nan")
        print(f"{programa:9} {modo:7} {mediana('pintou'):10.0f} {mediana('principal'):14.0f} "
              f"{mediana('rss') / 1024:9.1f} {mediana('pss') / 1024:9.1f}")
    servidor.terminate()
    xvfb.terminate()


if __name__ == "__main__":
    main()
