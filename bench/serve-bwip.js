// bwip-js behind its own request handler on one Node process, as people self-host it: the
// anchor of bench/serve. Usage: node bench/serve-bwip.js PORT (bwip-js found through NODE_PATH).
'use strict';
const http = require('http');
const bwipjs = require('bwip-js');

const port = Number(process.argv[2] || 3030);
http.createServer((req, res) => {
    if (!req.url.startsWith('/?bcid=')) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('unknown request\n');
        return;
    }
    bwipjs.request(req, res);
}).listen(port, '127.0.0.1', () => console.error(`bwip-js on 127.0.0.1:${port}`));
