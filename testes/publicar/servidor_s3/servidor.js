'use strict';
// The S3-compatible server of the orvan-publicar tests, on 127.0.0.1 with a
// bucket in a temporary folder. Writes each request it answered, in order, as
// a JSON line to --registro (method, path, query, the headers the tests look
// at, status). --cortar-parte N drops the connection of every part upload
// numbered N or more, as a network cut would, until the server is restarted.
// --relogio-adiantado-min N runs the server's clock N minutes ahead and, as
// S3 does (s3rver does not look at the time), refuses a signed request whose
// x-amz-date is more than 15 minutes away from it.
// Prints "porta N" once it listens.
const fs = require('fs');
const http = require('http');
const S3rver = require('s3rver');

const opcoes = { porta: 0, cortarParte: 0, adiantoMin: 0 };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const valor = argv[i + 1];
  switch (argv[i]) {
    case '--pasta': opcoes.pasta = valor; break;
    case '--bucket': opcoes.bucket = valor; break;
    case '--registro': opcoes.registro = valor; break;
    case '--porta': opcoes.porta = Number(valor); break;
    case '--cortar-parte': opcoes.cortarParte = Number(valor); break;
    case '--relogio-adiantado-min': opcoes.adiantoMin = Number(valor); break;
    default:
      console.error('opcao desconhecida: ' + argv[i]);
      process.exit(2);
  }
}

const CABECALHOS = ['cache-control', 'content-type', 'x-amz-meta-sha256', 'x-amz-content-sha256',
  'x-amz-security-token', 'authorization'];

function registrar(req, url, cortado) {
  if (!opcoes.registro) return;
  const cabecalhos = {};
  for (const nome of CABECALHOS) if (req.headers[nome] !== undefined) cabecalhos[nome] = req.headers[nome];
  const linha = { metodo: req.method, caminho: url.pathname, consulta: url.search.replace(/^\?/, ''), cabecalhos,
    cortado };
  fs.appendFileSync(opcoes.registro, JSON.stringify(linha) + '\n');
}

async function main() {
  const s3 = new S3rver({ directory: opcoes.pasta, silent: true, configureBuckets: [{ name: opcoes.bucket }] });
  await s3.configureBuckets();
  const app = s3.callback();
  const servidor = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const parte = Number(url.searchParams.get('partNumber') || 0);
    if (opcoes.cortarParte && req.method === 'PUT' && parte >= opcoes.cortarParte) {
      registrar(req, url, true);
      req.socket.destroy();
      return;
    }
    registrar(req, url, false);
    const data = req.headers['x-amz-date'];
    if (opcoes.adiantoMin && data) {
      const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(data);
      const enviado = m ? Date.UTC(m[1], m[2] - 1, m[3], m[4], m[5], m[6]) : NaN;
      const nosso = Date.now() + opcoes.adiantoMin * 60000;
      if (!(Math.abs(nosso - enviado) <= 15 * 60000)) {
        res.writeHead(403, { 'Content-Type': 'application/xml' });
        res.end('<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>RequestTimeTooSkewed</Code>' +
          '<Message>The difference between the request time and the current time is too large.</Message></Error>');
        return;
      }
    }
    app(req, res);
  });
  servidor.listen(opcoes.porta, '127.0.0.1', () => {
    process.stdout.write('porta ' + servidor.address().port + '\n');
  });
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
