#!/usr/bin/env python3
"""Start-up and memory of orvan-launcher against chromium --app and the web
engine's floor, on Xvfb.

  bench/casco.py [--vezes 9] [--launcher build/bin/orvan-launcher]... [--pagina DIST]
                 [--so launcher|chromium|piso]... [--com-barramento] [--por-processo]

For each program, cold runs (its files evicted from the page cache with
posix_fadvise first) and warm runs, each in fresh data/config/home folders
(chromium: a fresh profile). Times come from the screen (bench/pintura.c):
process start -> the splash rectangle shows the painted page, and for the
launcher -> the main window covers its place. Memory is the largest sum over
the program's process tree (launcher + WebKit processes; chromium and all
its children) of RSS, PSS and dirty private memory (Private_Dirty: heaps,
stacks, relocated library data) from /proc/<pid>/smaps_rollup, sampled until
2 s after both pages are loaded (chromium: a second --app window with the
main page). PSS splits each shared page among every process on the machine
that maps it, so other programs on the same engine lower it by tens of MiB:
each run counts the processes outside the bench that map WebKit or chromium
("alheios"), and a warning at the end says when there were any (then compare
builds by RSS and dirty private memory, which they do not move). The floor
("piso", bench/piso.c, built here) is a minimal GTK3 + WebKitGTK window with
a trivial inline page: what any program on this engine pays. --com-barramento runs every contestant inside its own D-Bus session with
a private gnome-keyring, as on a desktop; without it there is no session bus.
Prints medians, the load average before each run, and the ratios to the floor;
--por-processo adds PSS per process at the peak and per kind of mapping.
"""
import argparse, glob, os, re, shlex, signal, statistics, subprocess, sys, tempfile, threading, time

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


def papel(pid):
    """The process's part: its name, and for chromium its --type (browser when none)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argumentos = f.read().decode(errors="replace").split("\0")
        if len([a for a in argumentos if a]) == 1:  # chromium rewrites its command line, spaces between
            argumentos = argumentos[0].split(" ")
        with open(f"/proc/{pid}/comm") as f:
            nome = f.read().strip()
    except OSError:
        return None
    if "chromium" in os.path.basename(argumentos[0]) or nome.startswith("chromium"):
        tipos = [a.split("=", 1)[1] for a in argumentos if a.startswith("--type=")]
        return "chromium " + (tipos[0] if tipos else "browser")
    if nome.startswith("WebKitWebProces"):
        return "WebKitWebProcess"
    if nome.startswith("WebKitNetworkP"):
        return "WebKitNetworkProcess"
    return nome


def memoria(pids):
    """Total RSS, PSS and dirty private memory (KiB) of the processes, and PSS per part."""
    rss = pss = privada = 0
    por_papel = {}
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for linha in f:
                    if linha.startswith("Rss:"):
                        rss += int(linha.split()[1])
                    elif linha.startswith("Private_Dirty:"):
                        privada += int(linha.split()[1])
                    elif linha.startswith("Pss:"):
                        valor = int(linha.split()[1])
                        pss += valor
                        nome = papel(p)
                        if nome:
                            por_papel[nome] = por_papel.get(nome, 0) + valor
        except OSError:
            pass
    return rss, pss, privada, por_papel


def alheios(marcas=("libwebkit2gtk-4.1", "/usr/lib/chromium/")):
    """Processes on the machine, outside the bench, that map WebKit or chromium: they
    share those libraries' pages, so each one lowers every contestant's PSS."""
    achados = 0
    for mapas in glob.glob("/proc/[0-9]*/maps"):
        try:
            with open(mapas) as f:
                texto = f.read()
        except OSError:
            continue
        if any(m in texto for m in marcas):
            achados += 1
    return achados


# What a mapping holds, by its name; the first match wins.
CATEGORIAS = [
    ("WebKit code+data", r"libwebkit2gtk|libjavascriptcoregtk|/webkit2gtk-4\.1/"),
    ("chromium code+data", r"/usr/lib/chromium/"),
    ("Mesa+LLVM", r"libLLVM|/dri/|libEGL|libGL|libgbm|libglapi|libz3|libdrm|libxcb-dri|libgallium|libsensors|libelf"),
    ("speech (flite)", r"libflite"),
    ("other libraries", r"\.so(\.|$)"),
    ("heap (malloc)", r"^\[heap\]$"),
    ("anonymous (JS heap, bmalloc, stacks)", r"^$|^\[anon|^\[stack"),
    ("shared memory (bitmaps)", r"^/memfd:|^/dev/shm/|^/SYSV"),
    ("other files (fonts, caches)", r"^/"),
]
CATEGORIAS = [(nome, re.compile(expr)) for nome, expr in CATEGORIAS]


def categorias(pids):
    """PSS (KiB) per part and per kind of mapping, from /proc/<pid>/smaps."""
    tabela = {}
    for p in pids:
        nome = papel(p)
        if not nome:
            continue
        linha = tabela.setdefault(nome, {})
        mapa = ""
        try:
            with open(f"/proc/{p}/smaps") as f:
                for texto in f:
                    campos = texto.split()
                    if campos and "-" in campos[0] and not campos[0].endswith(":"):
                        mapa = " ".join(campos[5:])
                    elif campos and campos[0] == "Pss:":
                        tipo = next((n for n, e in CATEGORIAS if e.search(mapa)), "other")
                        linha[tipo] = linha.get(tipo, 0) + int(campos[1])
        except OSError:
            pass
    return tabela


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


def barramento_de(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            for v in f.read().split(b"\0"):
                if v.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                    return v.split(b"=", 1)[1].decode()
    except OSError:
        pass
    return None


def da_tela(display):
    """Processes started for the bench's display: D-Bus autolaunch leaves a bus
    (and an accessibility bus) behind on the display, which would spare every
    later run the lookup that the first one paid for."""
    achados = []
    for env in glob.glob("/proc/[0-9]*/environ"):
        try:
            with open(env, "rb") as f:
                if f"DISPLAY={display}".encode() in f.read().split(b"\0"):
                    achados.append(int(env.split("/")[2]))
        except OSError:
            pass
    return [p for p in achados if p != os.getpid()]


def rodar(pintura, comando, ambiente, com_principal, depois_de_pintar=None, sessao=None, por_processo=False):
    regioes = [str(v) for v in SPLASH] + [str(LIMIAR)]
    if com_principal:
        regioes += [str(v) for v in FAIXA_PRINCIPAL]
    medir = [pintura] + regioes + ["--"] + comando
    if sessao:
        # The bus and the keyring are up before the clock starts, and stay up
        # (the wrapper waits on its standard input) until the run is over.
        medir = sessao + ["sh", "-c", shlex.join(medir) + "; read fim"]
    proc = subprocess.Popen(medir, env=ambiente, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    pid = int(proc.stdout.readline().split()[1])
    pico = [0, 0, {}, 0]
    parar = threading.Event()

    def amostrar():
        while not parar.is_set():
            rss, pss, privada, por_papel = memoria(arvore(pid))
            pico[0] = max(pico[0], rss)
            pico[3] = max(pico[3], privada)
            if pss > pico[1]:
                pico[1], pico[2] = pss, por_papel
            time.sleep(0.1)

    t = threading.Thread(target=amostrar)
    t.start()
    resultado = {}
    for linha in proc.stdout:
        partes = linha.split()
        if partes and partes[0] in ("pintou", "principal"):
            resultado[partes[0]] = float(partes[1])
            if partes[0] == "pintou" and depois_de_pintar:
                depois_de_pintar(barramento_de(pid))
        if not partes or partes[0] == "tempo" or partes[0] == "principal" or \
                (partes[0] == "pintou" and not com_principal):
            break
    time.sleep(2.0)
    parar.set()
    t.join()
    resultado["rss"], resultado["pss"], resultado["papeis"], resultado["privada"] = pico
    if por_processo:
        # Once, at the end: reading every mapping takes long enough to disturb the timing.
        resultado["categorias"] = categorias(arvore(pid))
    encerrar(arvore(pid))
    proc.stdin.close()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        encerrar([proc.pid])
    encerrar(da_tela(ambiente["DISPLAY"]))
    time.sleep(0.5)
    return resultado


def imprimir_por_processo(tabelas):
    """Median PSS (MiB) per process at the peak (with the range over the runs), then
    per kind of mapping at the end of the runs."""
    def faixa(valores):
        valores = [v / 1024 for v in valores]
        return f"{statistics.median(valores):.1f} ({min(valores):.1f}-{max(valores):.1f})"

    print()
    print("PSS no pico por processo, MiB: mediana (min-max)")
    for (programa, modo), medidas in tabelas.items():
        nomes = sorted({n for m in medidas for n in m.get("papeis", {})})
        partes = [f"{n} {faixa([m.get('papeis', {}).get(n, 0) for m in medidas])}" for n in nomes]
        print(f"{programa:9} {modo:7} " + " | ".join(partes))
    print()
    print("PSS ao fim por tipo de mapeamento, MiB (medianas)")
    tipos = [n for n, _ in CATEGORIAS] + ["other"]
    for (programa, modo), medidas in tabelas.items():
        nomes = sorted({n for m in medidas for n in m.get("categorias", {})})
        print(f"{programa} {modo}")
        for n in nomes:
            celulas = []
            for tipo in tipos:
                v = statistics.median([m.get("categorias", {}).get(n, {}).get(tipo, 0) for m in medidas]) / 1024
                if v >= 0.05:
                    celulas.append(f"{tipo} {v:.1f}")
            total = statistics.median([sum(m.get("categorias", {}).get(n, {}).values()) for m in medidas]) / 1024
            print(f"  {n:28} {total:6.1f}: " + ", ".join(celulas))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vezes", type=int, default=9)
    ap.add_argument("--launcher", action="append", default=None,
                    help="repeat to compare builds in one run (runs interleaved)")
    ap.add_argument("--pagina", default="pagina/dist")
    ap.add_argument("--so", choices=["launcher", "chromium", "piso"], action="append", default=None,
                    help="only these contestants (repeatable); all three by default")
    ap.add_argument("--com-barramento", action="store_true",
                    help="each run in its own D-Bus session with a private gnome-keyring")
    ap.add_argument("--por-processo", action="store_true",
                    help="also PSS per process at the peak, and per kind of mapping at the end of each run")
    args = ap.parse_args()
    aqui = os.path.dirname(os.path.abspath(__file__))
    trabalho = tempfile.mkdtemp(prefix="orvan-bench-")
    pintura = os.path.join(trabalho, "pintura")
    subprocess.check_call(["gcc", "-O2", "-o", pintura, os.path.join(aqui, "pintura.c"), "-lX11"])
    piso = os.path.join(trabalho, "piso")
    bibliotecas = subprocess.check_output(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
                                          text=True).split()
    subprocess.check_call(["gcc", "-O2", "-o", piso, os.path.join(aqui, "piso.c")] + bibliotecas)
    comum = os.path.join(os.path.dirname(aqui), "ferramentas", "comum")
    sessao = ["dbus-run-session", "--", "sh", os.path.join(comum, "chaveiro_privado.sh")] \
        if args.com_barramento else None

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
    so = args.so or ["launcher", "piso", "chromium"]
    programas = (nomes if "launcher" in so else []) + (["piso"] if "piso" in so else []) + \
        (["chromium"] if "chromium" in so else [])
    print("com barramento de sessao" if sessao else "sem barramento de sessao", flush=True)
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
                for v in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
                    amb.pop(v, None)
                carga = os.getloadavg()[0]
                outros = alheios()
                if programa == "piso":
                    if modo == "frio":
                        despejar([piso] + arquivos_webkit)
                    r = rodar(pintura, [piso], amb, False, sessao=sessao, por_processo=args.por_processo)
                elif programa != "chromium":
                    launcher = launchers[nomes.index(programa)]
                    if modo == "frio":
                        despejar([launcher] + arquivos_webkit)
                    r = rodar(pintura, [launcher], amb, True, sessao=sessao, por_processo=args.por_processo)
                else:
                    if modo == "frio":
                        despejar(arquivos_chromium)
                    base = ["chromium", f"--user-data-dir={pasta}/perfil"] + FLAGS_CHROMIUM
                    splash = base + [f"--app=http://127.0.0.1:{porta}/splash.html", "--window-size=440,300",
                                     "--window-position=420,250"]
                    segunda = base + [f"--app=http://127.0.0.1:{porta}/index.html", "--window-size=900,600"]
                    def abrir_a_segunda(barramento):
                        amb2 = dict(amb, DBUS_SESSION_BUS_ADDRESS=barramento) if barramento else amb
                        subprocess.Popen(segunda, env=amb2, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    r = rodar(pintura, splash, amb, False, abrir_a_segunda, sessao=sessao,
                              por_processo=args.por_processo)
                r["carga"], r["alheios"] = carga, outros
                medidas.append(r)
                print(programa, modo, i, {k: v for k, v in r.items() if k not in ("papeis", "categorias")},
                      flush=True)
                if args.por_processo:
                    print("   pss no pico:", ", ".join(f"{n} {v / 1024:.1f}" for n, v in sorted(r["papeis"].items())),
                          flush=True)

    print()
    print("programa  modo    pintou(ms)  principal(ms)  RSS(MiB)  PSS(MiB)  suja(MiB)  carga   x piso  x piso/rodada"
          "   medianas de", args.vezes)

    def mediana(medidas, chave):
        v = [m[chave] for m in medidas if chave in m]
        return statistics.median(v) if v else float("nan")

    for (programa, modo), medidas in tabelas.items():
        base = tabelas.get(("piso", modo))
        razao = mediana(medidas, "pintou") / mediana(base, "pintou") if base else float("nan")
        # Each round's program and floor ran side by side, so the machine's
        # slow and fast moments fall on both: the median of the per-round
        # ratios is steadier than the ratio of the medians.
        por_rodada = [m["pintou"] / b["pintou"] for m, b in zip(medidas, base or [])
                      if "pintou" in m and "pintou" in b]
        razao_por_rodada = statistics.median(por_rodada) if por_rodada else float("nan")
        print(f"{programa:9} {modo:7} {mediana(medidas, 'pintou'):10.0f} {mediana(medidas, 'principal'):14.0f} "
              f"{mediana(medidas, 'rss') / 1024:9.1f} {mediana(medidas, 'pss') / 1024:9.1f} "
              f"{mediana(medidas, 'privada') / 1024:10.1f} {mediana(medidas, 'carga'):6.2f} {razao:8.2f} {razao_por_rodada:14.2f}")
    if args.por_processo:
        imprimir_por_processo(tabelas)
    cargas = [m["carga"] for medidas in tabelas.values() for m in medidas]
    print(f"carga (1 min) de {min(cargas):.2f} a {max(cargas):.2f}")
    outros = [m["alheios"] for medidas in tabelas.values() for m in medidas]
    if max(outros):
        # Their share of the common libraries moves PSS by tens of MiB; RSS and dirty pages stay.
        print(f"AVISO: de {min(outros)} a {max(outros)} processos alheios com WebKit ou chromium na maquina; "
              "compare RSS e memoria suja, ou PSS so entre rodadas com o mesmo numero deles")
    servidor.terminate()
    xvfb.terminate()


if __name__ == "__main__":
    main()
