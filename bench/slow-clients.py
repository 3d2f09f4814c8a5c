#!/usr/bin/env python3
"""Slow clients for the front door's fault figure: COUNT connections to 127.0.0.1:PORT, spread over
ADDRESSES loopback source addresses from 127.0.0.2 on, each trickling a request's headers a line a
second and connecting again when the server lets go. Prints "ready" once all are connected; runs
until killed.
    slow-clients.py PORT COUNT ADDRESSES"""
import asyncio
import sys


async def client(port, source):
    while True:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        except OSError:
            await asyncio.sleep(0.1)
            continue
        writer.write(b"GET /api/session HTTP/1.1\r\n")
        try:
            while True:
                await writer.drain()
                try:
                    if await asyncio.wait_for(reader.read(4096), 1.0) == b"":
                        break  # let go: connect again
                except asyncio.TimeoutError:
                    writer.write(b"X-Slow: y\r\n")
        except OSError:
            pass
        writer.close()


async def main():
    port, count, addresses = (int(a) for a in sys.argv[1:4])
    tasks = [asyncio.create_task(client(port, "127.0.0.%d" % (2 + i % addresses))) for i in range(count)]
    await asyncio.sleep(0.5)
    print("ready", flush=True)
    await asyncio.gather(*tasks)


asyncio.run(main())
