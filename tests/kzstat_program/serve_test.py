"""Tests of `kzstat serve` by clients that mean no good. SCALE multiplies their attacks."""

import http.client
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
import unittest

import attacks
import journals

SCALE = int(os.environ.get("SCALE", "1"))
MEGABYTE = 1 << 20

# What a sanitizer keeps is not what the program needs: then a tenth is enough to see all work.
COUNTS_MEMORY = os.environ.get("COUNTS_MEMORY", "1") == "1"
MUCH = SCALE * (10 if COUNTS_MEMORY else 1)


class ServeTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as file:
            file.write(text)
        return self.path(name)

    def run_of(self, name="run.kzj", names=1, slices=3, **facts):
        if os.path.exists(self.path(name)):
            return self.path(name)
        values = {(f"page.{i:06}.time", "Timer"): [i, 5.5] for i in range(names)}
        return journals.make(self.path(name), [values] * slices, **facts)

    def complaint(self, *options):
        done = subprocess.run(
            [attacks.KZSTAT, "serve", self.run_of(), "--port", "0", *options],
            capture_output=True, text=True, timeout=attacks.TIMEOUT, check=False)
        self.assertEqual((2, ""), (done.returncode, done.stdout))
        self.assertEqual(1, done.stderr.count("\n"), done.stderr)
        return done.stderr

    def serve(self, *arguments):
        server = attacks.Server(*arguments)
        self.addCleanup(server.__exit__)
        return server

    def assert_answers(self, server):
        self.assertEqual(200, attacks.status(server.ask()))


class Memory(ServeTest):
    """Whatever clients do, what waits for them stays within 64 MB."""

    def assert_grew_little(self, server, before):
        self.assert_answers(server)
        if COUNTS_MEMORY:
            self.assertLess(server.peak_bytes() - before, 64 * MEGABYTE)

    def test_many_long_answers(self):
        server = self.serve(self.run_of(names=1000, slices=3 * MUCH))
        before = server.peak_bytes()
        sizes = attacks.read_all(attacks.sleepers(server, 10, "/api/slices?limit=1000"))
        self.assertEqual([sizes[0]] * 10, sizes)
        self.assertGreater(sizes[0], MEGABYTE * MUCH)
        self.assert_grew_little(server, before)

    def test_long_answers_that_nobody_reads(self):
        server = self.serve(self.run_of(names=1000, slices=3 * MUCH))
        before = server.peak_bytes()
        clients = attacks.sleepers(server, 16, "/api/slices?limit=1000")
        time.sleep(2)
        self.assert_grew_little(server, before)
        for client in clients:
            client.close()

    def test_many_names_for_many_who_follow(self):
        server = self.serve(self.run_of(names=1000 * MUCH, slices=2))
        before = server.peak_bytes()
        clients = attacks.sleepers(server, 32, "/api/events")
        time.sleep(2)
        for client in clients:
            client.close()
        self.assert_grew_little(server, before)

    def test_the_metrics_of_many_names(self):
        server = self.serve(self.run_of(names=1000 * MUCH, slices=2))
        before = server.peak_bytes()
        clients = attacks.sleepers(server, 32, "/metrics")
        time.sleep(1)
        sizes = attacks.read_all(clients)
        self.assertEqual([sizes[0]] * 32, sizes)
        self.assert_grew_little(server, before)


class Parts(ServeTest):
    """What is too much for one piece is all there in the end."""

    NAMES = 3000

    def names_in(self, events):
        return [name["name"] for event in events for name in event["names"]]

    def test_of_an_update_have_each_name_once(self):
        server = self.serve(self.run_of(names=self.NAMES))
        events = attacks.next_update(server)
        self.assertGreater(len(events), 3)
        self.assertEqual(list(range(len(events))), [event["part"] for event in events])
        self.assertEqual([False] * (len(events) - 1) + [True],
                         [event["isLastPart"] for event in events])
        self.assertEqual([f"page.{i:06}.time" for i in range(self.NAMES)], self.names_in(events))

    def test_of_metrics_have_each_family_once_and_each_name_in_it(self):
        text = self.serve(self.run_of(names=self.NAMES)).text()
        families = re.findall(r"^# TYPE (\S+) ", text, re.MULTILINE)
        self.assertEqual(len(set(families)), len(families))
        for line in ("kzstat_time_seconds_count", "kzstat_time_max_seconds"):
            self.assertEqual(
                [f"page.{i:06}.time" for i in range(self.NAMES)],
                re.findall(rf'^{line}{{name="([^"]*)"', text, re.MULTILINE))

    def test_of_slices_are_the_array_of_all_records(self):
        server = self.serve(self.run_of(names=self.NAMES))
        records = json.loads(server.text("/api/slices"))
        self.assertEqual(
            [(slice_id, f"page.{i:06}.time") for slice_id in (1, 2, 3) for i in range(self.NAMES)],
            sorted((record["slice_id"], record["name"]) for record in records))


class Replaced(ServeTest):
    """Another run takes the place of the one that is served."""

    def runs_shown(self, server):
        metrics = server.text()
        event = attacks.next_update(server)[-1]
        return {
            re.search(r'kzstat_run_info{run="([^"]*)",generator="([^"]*)"', metrics).groups(),
            (event["run"]["id"], event["run"]["generator"])}

    def wait_for(self, server, generator):
        end = time.monotonic() + attacks.TIMEOUT
        while f'generator="{generator}"' not in server.text():
            self.assertLess(time.monotonic(), end)

    def test_is_noticed_by_all_together(self):
        path = self.run_of(generator="one", slices=3)
        server = self.serve(path)
        before = self.runs_shown(server)
        self.assertEqual(3, len(json.loads(server.text("/api/slices"))))
        os.replace(self.run_of("next.kzj", generator="two", slices=5), path)
        self.wait_for(server, "two")
        after = self.runs_shown(server)
        self.assertEqual((1, 1), (len(before), len(after)))
        self.assertNotEqual(before, after)
        self.assertIn("kzstat_slices_total 5\n", server.text())
        self.assertEqual(5, len(json.loads(server.text("/api/slices"))))

    def test_is_noticed_where_its_file_was_copied_over(self):
        path = self.run_of(generator="one", slices=3)
        server = self.serve(path)
        self.assertEqual(3, len(json.loads(server.text("/api/slices"))))
        shutil.copyfile(self.run_of("next.kzj", generator="two", slices=5), path)
        self.wait_for(server, "two")
        self.assertEqual(1, len(self.runs_shown(server)))
        self.assertIn("kzstat_slices_total 5\n", server.text())
        self.assertEqual(5, len(json.loads(server.text("/api/slices"))))

    def test_is_told_to_those_who_follow(self):
        path = self.run_of(generator="one")
        server = self.serve(path)
        with server.connect() as client:
            client.sendall(attacks.request("/api/events"))
            attacks.read_until(client, b'"generator":"one"')
            os.replace(self.run_of("next.kzj", generator="two"), path)
            attacks.read_until(client, b'"generator":"two"')

    def test_by_what_is_no_journal_is_told_once_and_changes_nothing(self):
        path = self.run_of(generator="one")
        server = self.serve(path)
        os.replace(self.write("next.kzj", "no journal at all"), path)
        self.assertIn(path, server.process.stderr.readline())
        self.assertIn('generator="one"', server.text())
        os.replace(self.run_of("later.kzj", generator="two"), path)
        self.wait_for(server, "two")
        self.assertEqual(0, server.stop())
        self.assertEqual("", server.process.stderr.read())

    def test_by_nothing_changes_nothing(self):
        path = self.run_of(generator="one")
        server = self.serve(path)
        os.remove(path)
        self.assertIn('generator="one"', server.text())
        self.assertEqual(0, server.stop())
        self.assertEqual("", server.process.stderr.read())


class Slow(ServeTest):
    def test_who_does_not_read_is_cut_off(self):
        server = self.serve(self.run_of(names=1000, slices=10))
        for client in attacks.sleepers(server, 4, "/api/slices"):
            self.addCleanup(client.close)
            self.assertTrue(attacks.waits_to_be_cut_off(client))

    def test_the_longest_unfinished_request_gives_way(self):
        server = self.serve(self.run_of())
        crowd = []
        for _ in range(64 * SCALE):
            client = server.connect()
            self.addCleanup(client.close)
            client.sendall(b"GET / HTTP/1.1\r\n")
            crowd.append(client)
            if len(crowd) % 16 == 0:
                self.assert_answers(server)
        self.assert_answers(server)
        self.assertEqual(b"", attacks.everything(crowd[0]))
        crowd[-1].sendall(attacks.LOCAL.encode() + b"\r\n")
        self.assertEqual(200, attacks.status(attacks.everything(crowd[-1])))


    def test_one_machine_of_many_keeps_nobody_out(self):
        server = self.serve(self.run_of(), "--bind", "0.0.0.0")
        crowd = [server.connect() for _ in range(64)]
        for client in crowd:
            self.addCleanup(client.close)
        self.assertEqual(b"", attacks.everything(crowd[-1]))
        with socket.create_connection(("127.0.0.1", server.port), timeout=attacks.TIMEOUT,
                                      source_address=("127.0.0.2", 0)) as other:
            other.sendall(attacks.request("/metrics"))
            self.assertEqual(401, attacks.status(attacks.everything(other)))

    def test_more_follow_than_there_are_places_for(self):
        server = self.serve(self.run_of())
        clients = attacks.sleepers(server, 64 * SCALE, "/api/events")
        self.addCleanup(lambda: [client.close() for client in clients])
        self.assert_answers(server)
        refused = server.ask("/api/events")
        self.assertEqual(503, attacks.status(refused))
        self.assertTrue(refused.endswith(b"Too many pages follow the run; close some.\n"))


class Token(ServeTest):
    """Where other machines reach the server, only those who know its token are answered."""

    def serve_all(self, *options):
        return self.serve(self.run_of(), "--bind", "0.0.0.0", *options)

    def status_for(self, server, path="/metrics", field=""):
        return attacks.status(server.ask(path, attacks.LOCAL + field))

    def test_is_made_and_printed_with_the_address(self):
        one = self.serve_all()
        two = self.serve_all()
        self.assertRegex(one.token, r"^[0-9a-f]{48}$")
        self.assertNotEqual(one.token, two.token)
        self.assertEqual(200, self.status_for(one, field=f"Authorization: Bearer {one.token}\r\n"))
        self.assertEqual(401, self.status_for(one, field=f"Authorization: Bearer {two.token}\r\n"))

    def test_without_it_nothing_is_answered(self):
        server = self.serve_all()
        for path in ("/", "/metrics", "/api/slices", "/api/events", "/nowhere"):
            answer = server.ask(path)
            self.assertEqual(401, attacks.status(answer), path)
            self.assertTrue(answer.endswith(
                b"\r\n\r\nOpen the address with ?token=TOKEN, or send Authorization: Bearer TOKEN."
                b"\n"), answer)

    def test_nothing_but_the_token_will_do(self):
        server = self.serve_all()
        wrong = ("0" * 48, server.token[:-1], server.token + "0", server.token.upper(), "")
        for token in wrong:
            self.assertEqual(401, self.status_for(server, f"/?token={token}"), token)
            self.assertEqual(401, self.status_for(
                server, field=f"Cookie: kzstat-{server.port}={token}\r\n"), token)
            self.assertEqual(401, self.status_for(
                server, field=f"Authorization: Bearer {token}\r\n"), token)
        self.assertEqual(401, self.status_for(
            server, field=f"Authorization: Basic {server.token}\r\n"))

    def test_moves_from_the_address_into_a_cookie(self):
        server = self.serve_all()
        answer = server.ask(f"/?token={server.token}").decode()
        self.assertEqual(303, attacks.status(answer.encode()))
        self.assertIn("\r\nLocation: /\r\n", answer)
        cookie = re.search(r"\r\nSet-Cookie: ([^\r]*)\r\n", answer).group(1)
        self.assertEqual(f"kzstat-{server.port}={server.token}; Path=/; HttpOnly; SameSite=Strict",
                         cookie)
        self.assertEqual(200, self.status_for(server, "/", f"Cookie: {cookie.split(';')[0]}\r\n"))

    def test_leads_no_browser_to_another_host(self):
        server = self.serve_all()
        for path in ("//elsewhere.example/", "/\\elsewhere.example/", "http://elsewhere.example/"):
            answer = server.ask(f"{path}?token={server.token}")
            self.assertIn(b"\r\nLocation: /\r\n", answer, path)

    def test_is_that_of_a_file_and_not_printed_then(self):
        secret = self.write("token", "correct-horse-battery-staple\n")
        server = self.serve_all("--token-file", secret)
        self.assertIsNone(server.token)
        self.assertEqual(401, self.status_for(server))
        self.assertEqual(200, self.status_for(
            server, field="authorization: bearer correct-horse-battery-staple\r\n"))

    def test_of_a_file_is_asked_for_on_this_machine_too(self):
        secret = self.write("token", "correct-horse-battery-staple\n")
        self.assertEqual(401, self.status_for(self.serve(self.run_of(), "--token-file", secret)))

    def test_in_a_file_that_is_none_is_a_mistake(self):
        for text in ("", "short\n", "two lines of\nsixteen letters\n", "x" * 300):
            secret = self.write("token", text)
            self.assertEqual(f"kzstat: cannot use the token in {secret}: a token is a line of 16 to"
                             " 256 letters, digits and -._~\n",
                             self.complaint("--token-file", secret))
        self.assertTrue(self.complaint("--token-file", self.path("none")).startswith(
            "kzstat: cannot read the token in "))


class Tls(ServeTest):
    def setUp(self):
        super().setUp()
        self.certificate, self.key = self.path("cert.pem"), self.path("key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
             "subjectAltName=DNS:localhost", "-keyout", self.key, "-out", self.certificate],
            capture_output=True, check=True)

    def options(self):
        return "--tls-cert", self.certificate, "--tls-key", self.key

    def test_is_spoken(self):
        server = self.serve(self.run_of(), *self.options())
        self.assertEqual("https", server.scheme)
        connection = http.client.HTTPSConnection(
            "localhost", server.port, timeout=attacks.TIMEOUT,
            context=ssl.create_default_context(cafile=self.certificate))
        connection.request("GET", "/metrics")
        self.assertIn(b"kzstat_slices_total 3\n", connection.getresponse().read())
        connection.close()

    def test_keeps_the_cookie_to_itself(self):
        server = self.serve(self.run_of(), "--bind", "0.0.0.0", *self.options())
        context = ssl.create_default_context(cafile=self.certificate)
        with context.wrap_socket(server.connect(), server_hostname="localhost") as client:
            client.sendall(attacks.request(f"/?token={server.token}"))
            self.assertRegex(attacks.everything(client), rb"\r\nSet-Cookie: [^\r]*; Secure\r\n")

    def test_is_not_waited_for(self):
        server = self.serve(self.run_of(), *self.options())
        with server.connect() as silent, server.connect() as plain:
            plain.sendall(attacks.request("/metrics"))
            self.assertNotIn(b"kzstat_slices_total", attacks.everything(plain))
            silent.settimeout(15)
            self.assertEqual(b"", attacks.everything(silent))

    def test_without_a_key_or_with_another_one_is_a_mistake(self):
        for options, mistake in (
                (("--tls-cert", self.certificate), "--tls-cert: it is used with --tls-key"),
                (("--tls-key", self.key), "--tls-cert: it is used with --tls-key"),
                (("--tls-cert", self.certificate, "--tls-key", self.certificate),
                 "cannot serve by TLS: "),
                (("--tls-cert", self.path(""), "--tls-key", self.key),
                 "cannot read " + self.path("")),
                (("--tls-cert", self.certificate, "--tls-key", self.path("none")),
                 "cannot read " + self.path("none"))):
            self.assertTrue(self.complaint(*options).startswith("kzstat: " + mistake), options)


if __name__ == "__main__":
    unittest.main()
