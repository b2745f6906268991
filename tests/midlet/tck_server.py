#!/usr/bin/env python3
"""The compatibility kit's test server for the whole-emulator tests.

Answers GET requests from a script of answers, one per request, then 503 for ever:
  503             busy
  404             not found
  200:KEY:URL     a body with the line "KEY: URL" between two other lines; PORT in the URL
                  becomes the server's own port
Every request is logged as "<monotonic seconds> <path>" to the log file. The chosen port is
written to the port file once the server listens.
"""
import http.server
import sys
import time

port_file, log_file, script = sys.argv[1], sys.argv[2], sys.argv[3:]
answers = list(script)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        with open(log_file, 'a') as log:
            log.write(f'{time.monotonic():.3f} {self.path}\n')
        answer = answers.pop(0) if answers else '503'
        if answer.startswith('200:'):
            _, key, url = answer.split(':', 2)
            url = url.replace('PORT', str(self.server.server_address[1]))
            body = f'Test-Kit: 1\r\n{key}: {url}\r\nEnd: 1\r\n'.encode()
            self.send_response(200)
        else:
            body = b'busy\r\n' if answer == '503' else b'no test\r\n'
            self.send_response(int(answer))
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
with open(port_file, 'w') as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
