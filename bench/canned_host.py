#!/usr/bin/env python3
"""A host that answers GET requests from canned files as fast as a socket write, so that curl and
tarn fetching the same answer differ only in what they do with it (tarn-sim makes its answers
as it is asked, which takes longer than tarn needs to read them).

  bench/canned_host.py ADDRESS PORT PATH=FILE...

Each PATH (without its query) is answered 200 with the FILE's bytes as application/json;
anything else 404. HTTP/1.1 with keep-alive, one thread per connection.
"""
import socket
import sys
import threading

address, port = sys.argv[1], int(sys.argv[2])
routes = {}
for route in sys.argv[3:]:
    path, _, name = route.partition("=")
    with open(name, "rb") as f:
        routes[path] = f.read()


def reply(body, status="200 OK"):
    head = f"HTTP/1.1 {status}\r\nContent-Length: {len(body)}\r\nContent-Type: application/json\r\n\r\n"
    return head.encode() + body


def serve(conn):
    buf = b""
    with conn:
        while True:
            while b"\r\n\r\n" not in buf:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                buf += chunk
            head, buf = buf.split(b"\r\n\r\n", 1)
            path = head.split(b" ")[1].decode().split("?")[0]
            body = routes.get(path)
            if body is None:
                conn.sendall(reply(b'{"error":{"code":"not_found","message":"not canned"}}',
                                   "404 Not Found"))
            else:
                conn.sendall(reply(body))


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((address, port))
server.listen(64)
print("listening", flush=True)
while True:
    conn, _ = server.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
