"""Tests of the load generator. The environment variable KZLOAD names the program."""

import concurrent.futures
import contextlib
import os
import re
import resource
import signal
import sqlite3
import subprocess
import tempfile
import time
import unittest

import messages
import runs
import screen
import servers

HEADER = "elapsed s clients requests/s  mean ms   p50 ms   p95 ms   p99 ms   max ms errors"

TYPES_WITH_PERCENTILES = {"Timer", "TransactionTimer", "Measurement"}


class RunTest(unittest.TestCase):
    def assert_accounted_for(self, out):
        made, counted = runs.requests(out)
        self.assertEqual(made, counted)
        table = runs.totals(out)
        self.assertEqual(runs.cut_off(out), runs.count_of(table, "request.time.abandoned"))
        ended = made - runs.cut_off(out)
        self.assertEqual(ended, runs.count_of(table, "requests.rate"))
        self.assertEqual(ended, runs.count_of(table, "request.time") +
                         runs.count_of(table, "request.time.failed"))
        self.assertEqual(ended, runs.count_of(table, "request.bytes"))
        self.assertEqual(ended, runs.count_of(table, "bytes.rate"))
        self.assertEqual(runs.count_of(table, "request.time.failed"),
                         runs.counted(table, "request.time.failed."))
        unanswered = sum(runs.count_of(table, f"request.time.failed.{cause}")
                         for cause in ("connect", "timeout", "closed", "other"))
        self.assertEqual(ended, runs.counted(table, "responses.") + unanswered)
        self.assertEqual(ended, runs.counted(table, "transactions."))
        self.assertEqual(ended, runs.counted(table, "reasons."))
        return table

    def assert_one_line(self, text, expected):
        self.assertIn(expected, text)
        self.assertTrue(text.startswith("kzload: "), text)
        self.assertEqual(1, len(text.splitlines()), text)


class Pipe(RunTest):
    def test_plain_rows_and_a_table_that_accounts_for_every_request(self):
        result = runs.run("--duration", 2, "--slice", 0.5)
        self.assertEqual((0, ""), (result.status, result.err))
        self.assertNotIn("\x1b", result.out)
        self.assertNotIn("\r", result.out)
        self.assertEqual(1, result.out.splitlines().count(HEADER))
        self.assertGreaterEqual(len(runs.rows(result.out)), 4)
        self.assert_accounted_for(result.out)

    def test_rows_and_table_agree(self):
        result = runs.run("--duration", 2, "--slice", 0.5)
        rows = runs.rows(result.out)
        table = runs.totals(result.out)
        self.assertEqual([f"{0.5 * (i + 1):.2f}" for i in range(len(rows))],
                         [row.elapsed for row in rows])
        made = runs.requests(result.out)[0]
        self.assertEqual(made, round(sum(float(row.rate) * 0.5 for row in rows)))
        self.assertEqual(runs.count_of(table, "responses.4xx"),
                         sum(int(row.errors) for row in rows))
        self.assertEqual(table["request.time"].max,
                         max(float(row.maximum) for row in rows if row.maximum != "-"))

    def test_the_types_of_the_statistics(self):
        table = runs.totals(runs.run("--duration", 1).out)
        types = {"request.time": "Timer", "request.bytes": "Measurement",
                 "responses.2xx": "Counter", "requests.rate": "CounterPerSec",
                 "bytes.rate": "MeasurementPerSec", "clients.active": "LoadSize",
                 "login.time": "TransactionTimer", "transactions.browse": "TransactionCounter",
                 "reasons.login.ok": "TransactionReasonCounter"}
        self.assertEqual(types, {name: table[name].type for name in types})
        self.assertNotIn("NotSet", {total.type for total in table.values()})

    def test_the_load_is_not_less_because_the_run_is_longer(self):
        table = runs.totals(runs.run("--duration", 1.1, "--slice", 0.5, "--clients", 3).out)
        self.assertEqual((3, 3), (table["clients.active"].min, table["clients.active"].mean))

    def test_a_row_comes_as_soon_as_its_slice_has_ended(self):
        process = runs.start("--duration", 100, "--slice", 0.2)
        runs.wait_for_row(process)
        self.assertIsNone(process.poll())
        process.send_signal(signal.SIGINT)
        runs.finish(process)

    def test_full_speed(self):
        result = runs.run("--duration", 1, "--think-time", 0, "--clients", 10)
        self.assertEqual(0, result.status)
        table = self.assert_accounted_for(result.out)
        self.assertGreaterEqual(table["transactions.login"].count, 10)

    def test_more_clients_than_the_demo_server_has_threads(self):
        result = runs.run("--duration", 2, "--clients", 400, "--think-time", 100)
        self.assertEqual(0, result.status)
        table = self.assert_accounted_for(result.out)
        self.assertEqual(0, runs.counted(table, "reasons.", ".connect"))

    def test_more_threads_than_clients(self):
        result = runs.run("--duration", 1, "--clients", 1, "--threads", 8)
        self.assertEqual(0, result.status)
        self.assert_accounted_for(result.out)

    def test_a_slice_longer_than_the_run(self):
        result = runs.run("--duration", 0.5, "--slice", 4)
        self.assertEqual(0, result.status)
        self.assert_one_line(result.err, "waiting for the last slice to end (")
        self.assertEqual(["4.00"], [row.elapsed for row in runs.rows(result.out)])
        self.assert_accounted_for(result.out)

    def test_quiet(self):
        result = runs.run("--duration", 1, "--quiet")
        self.assertEqual((0, ""), (result.status, result.err))
        self.assertNotIn(HEADER, result.out)
        self.assertEqual([], runs.rows(result.out))
        self.assertNotIn("loading", result.out)
        self.assert_accounted_for(result.out)


class Percentiles(RunTest):
    def test_a_counter_has_what_it_counts_and_nothing_of_its_steps(self):
        table = runs.totals(runs.run("--duration", 0.5).out)
        counter = table["responses.2xx"]
        self.assertEqual((counter.sum, None, None, None),
                         (counter.count, counter.min, counter.mean, counter.max))

    def assert_ascending(self, values):
        self.assertEqual(sorted(values), list(values))

    def test_a_row_has_those_of_its_requests(self):
        rows = runs.rows(runs.run("--duration", 2, "--slice", 0.5).out)
        for row in rows:
            times = (row.p50, row.p95, row.p99, row.maximum)
            if row.mean == "-":
                self.assertEqual({"-"}, set(times))
            else:
                self.assert_ascending([float(time) for time in times])
        self.assertIn(True, [row.mean != "-" for row in rows])

    def test_a_row_without_requests_has_dashes(self):
        with servers.silent() as url:
            result = runs.run(url, "--duration", 1, "--slice", 0.4, "--clients", 1)
        self.assertEqual(("-",) * 5, runs.rows(result.out)[0][3:8])

    def test_the_table_has_those_of_names_that_have_a_distribution(self):
        table = runs.totals(runs.run("--duration", 2, "--slice", 0.5).out)
        for name, total in table.items():
            with self.subTest(name):
                percentiles = (total.p50, total.p95, total.p99)
                if total.type in TYPES_WITH_PERCENTILES:
                    self.assert_ascending((total.min, *percentiles, total.max))
                else:
                    self.assertEqual((None,) * 3, percentiles)
        self.assertLessEqual(TYPES_WITH_PERCENTILES, {total.type for total in table.values()})

    def test_the_columns_of_the_table_are_aligned(self):
        table = runs.run("--duration", 1).out.partition("\ntotals ")[2].splitlines()
        table = [line for line in table if runs.TOTAL.match(line)]
        self.assertEqual(1, len(set(map(len, table))), table)

    def test_equal_values_are_their_percentiles(self):
        with servers.answering(200) as (url, _):
            table = runs.totals(runs.run(url, "--duration", 1, "--clients", 3).out)
        size = table["request.bytes"]
        self.assertEqual({size.mean}, {size.min, size.p50, size.p95, size.p99, size.max})

    def test_one_large_value_in_ten_is_p95_but_not_the_median(self):
        # The reason in the first line of the response makes those of 404 larger.
        with servers.answering(*9 * [200], 404) as (url, answered):
            table = runs.totals(runs.run(url, "--duration", 2, "--clients", 3).out)
        self.assertGreater(answered[404], 0)
        size = table["request.bytes"]
        self.assertEqual(len("Not Found") - len("OK"), size.max - size.min)
        # Half a bucket and the rounding of the table.
        self.assertAlmostEqual(size.min, size.p50, delta=size.min / 256 + 0.5)
        self.assertAlmostEqual(size.max, size.p95, delta=size.max / 256 + 0.5)
        self.assertAlmostEqual(size.max, size.p99, delta=size.max / 256 + 0.5)

    def test_times_are_those_of_a_server_that_takes_its_time(self):
        with servers.answering(200, delay=0.05) as (url, _):
            table = runs.totals(runs.run(url, "--duration", 1, "--clients", 3).out)
        self.assertGreaterEqual(table["request.time"].p50, 50)


class Terminal(RunTest):
    def test_rows_scroll_above_a_progress_bar_that_is_gone_at_the_end(self):
        status, seen, _ = screen.run(100, "--duration", 2, "--slice", 0.5)
        self.assertEqual(0, status)
        lines = [line.rstrip() for line in seen.lines]
        self.assertEqual(1, lines.count(HEADER))
        self.assertGreaterEqual(len(runs.rows("\n".join(lines))), 4)
        bars = [line for line in seen.drawn if line.startswith("[")]
        self.assertGreaterEqual(len(set(bars)), 4, bars)
        self.assertTrue(any("100%" in bar and "requests" in bar for bar in bars), bars)
        self.assertFalse(any("%" in line for line in lines), lines)
        self.assertFalse(seen.wrapped)
        self.assert_accounted_for("\n".join(lines))

    def test_everything_fits_eighty_columns(self):
        status, seen, _ = screen.run(80, "--duration", 1)
        self.assertEqual(0, status)
        self.assertFalse(seen.wrapped)
        self.assertFalse(any(line.endswith(">") for line in seen.lines), seen.lines)
        time = runs.totals("\n".join(seen.lines))["request.time"]
        self.assertNotIn(None, (time.count, time.p50, time.p95, time.p99, time.max))

    def test_the_table_leaves_out_columns_that_do_not_fit(self):
        for width, shown in ((200, {"mean", "min", "sum"}), (40, set())):
            with self.subTest(width=width):
                _, seen, _ = screen.run(width, "--duration", 0.5, "--slice", 0.25)
                (titles,) = (line for line in seen.lines if line.startswith("totals "))
                self.assertEqual(shown, {"mean", "min", "sum"}.intersection(titles.split()))

    def test_a_narrow_terminal_cuts_lines_and_does_not_wrap(self):
        for width in (40, 10, 1):
            status, seen, _ = screen.run(width, "--duration", 0.5, "--slice", 0.25)
            self.assertEqual(0, status)
            self.assertFalse(seen.wrapped, seen.lines)
            self.assertIn(HEADER[:width - 1] + ">", seen.lines)

    def test_lines_of_any_characters_are_cut_to_columns(self):
        for locale in ("C", "C.UTF-8"):
            with self.subTest(locale=locale), tempfile.TemporaryDirectory() as folder:
                status, seen, _ = screen.run(
                    40, "--duration", 0.5, "--slice", 0.25, locale=locale, cwd=folder,
                    journal="\u65e5\u672c" * 20 + ".kzj")
                self.assertEqual(0, status, seen.lines)
                self.assertFalse(seen.wrapped, seen.lines)
                self.assertIn("the run is in " + "\u65e5\u672c" * 6 + ">", seen.lines)

    def test_a_terminal_that_cannot_redraw_shows_no_progress(self):
        status, seen, text = screen.run(80, "--duration", 0.5, "--slice", 0.25, term="dumb")
        self.assertEqual(0, status)
        self.assertNotIn("\x1b", text)
        self.assertNotIn("%", text)
        self.assertTrue(runs.rows("\n".join(seen.lines)))

    def test_quiet(self):
        status, seen, text = screen.run(100, "--duration", 0.5, "--slice", 0.25, "--quiet")
        self.assertEqual(0, status)
        self.assertNotIn(screen.ERASE, text)
        self.assert_accounted_for("\n".join(seen.lines))

    def test_bytes_have_units_and_errors_are_red(self):
        with servers.answering(404) as (url, _):
            _, seen, text = screen.run(100, url, "--duration", 0.5, "--clients", 2)
        self.assertRegex(text, r"\x1b\[31m  request\.time\.failed +\d")
        self.assertRegex("\n".join(seen.lines), r"\n  request\.bytes .* [\d.]+ k?B\n")

    def test_an_error_stands_on_a_line_of_its_own(self):
        with servers.refusing() as url:
            status, seen, _ = screen.run(120, url, "--duration", 1, "--clients", 3)
        self.assertEqual(1, status)
        self.assertIn(f"kzload: cannot connect to {url}: Connection refused"
                      " - is the server running?", seen.lines)


class Completion(unittest.TestCase):
    SCRIPT = os.path.join(os.path.dirname(__file__), "../../hosts/kzload/completion.bash")

    def complete(self, *words):
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kzload;'
                  ' printf "%s\\n" "${COMPREPLY[@]}"')
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "shop.conditions"), "w").close()
            out = subprocess.run(["bash", "-c", script, "bash", self.SCRIPT, "kzload", *words],
                                 check=True, capture_output=True, text=True, cwd=folder).stdout
        return set(out.split())

    def test_options(self):
        options = runs.run("--help").out.partition("Options:")[2]
        options = re.findall(r"^  (?:-h,)?(--[\w-]+)", options, re.MULTILINE)
        self.assertEqual(set(options), self.complete("-"))
        self.assertEqual({"--conditions"}, self.complete("--clients", "3", "--co"))

    def test_values(self):
        self.assertEqual({"shop.conditions"}, self.complete("--conditions", ""))
        self.assertEqual(set(), self.complete("--clients", ""))
        self.assertEqual(set(), self.complete(""))


class Options(RunTest):
    def assert_refused(self, expected, *arguments):
        result = runs.run(*arguments)
        self.assertEqual((2, ""), (result.status, result.out))
        self.assert_one_line(result.err, expected)

    def test_bad_values(self):
        for option in ("--clients", "--threads", "--duration", "--slice"):
            for value in ("0", "-1", "1e99", "nan", "many", ""):
                with self.subTest(option=option, value=value):
                    self.assert_refused(option, f"{option}={value}")
        self.assert_refused("--think-time", "--think-time", "-1")

    def test_unknown_and_incomplete_options(self):
        self.assert_refused("--speed", "--speed")
        self.assert_refused("--messages", "--messages")
        self.assert_refused("http://b/", "http://a/", "http://b/")

    def test_bad_urls(self):
        for url in ("nonsense", "127.0.0.1:80", "ftp://127.0.0.1/", "file:///etc/passwd",
                    "http://", "http://127.0.0.1:99999/", "http://a b/", ""):
            with self.subTest(url=url):
                self.assert_refused("URL", url)

    def test_a_password_is_not_shown_where_a_url_is_refused(self):
        for arguments in (("ftp://alice:s3cret@host/",), ("http://alice:s3cret@host:99999/",),
                          ("http://alice:s3/cret@host/",), ("alice:s3cret@host",),
                          ("http://a/", "http://alice:s3cret@b/"),
                          ("--clients=http://alice:s3cret@b/",)):
            with self.subTest(arguments=arguments):
                result = runs.run(*arguments)
                self.assertEqual((2, ""), (result.status, result.out))
                self.assert_one_line(result.err, "***")
                self.assertNotRegex(result.err, "alice|s3|cret")

    def test_a_password_is_not_shown_while_the_url_is_loaded(self):
        with servers.answering(200) as (url, _):
            pass  # nobody listens there any more
        result = runs.run(url.replace("http://", "http://alice:s3cret@"), "--duration", 0.5)
        self.assertIn("loading " + url.replace("http://", "http://***:***@"), result.out)
        self.assertIn("cannot connect to " + url.replace("http://", "http://***:***@"), result.err)
        self.assertNotRegex(result.out + result.err, "alice|s3cret")

    def test_files_need_a_name(self):
        self.assert_refused("--messages", "--messages", "")
        result = runs.run("--duration", 0.5, journal="")
        self.assertEqual((2, ""), (result.status, result.out))
        self.assert_one_line(result.err, "--journal")

    def test_help(self):
        result = runs.run("--help")
        self.assertEqual((0, ""), (result.status, result.err))
        for option in ("--clients", "--threads", "--duration", "--slice", "--think-time",
                       "--messages", "--journal", "--no-journal", "--quiet"):
            self.assertIn(option, result.out)


class Messages(RunTest):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.path = os.path.join(folder.name, "messages")

    def run_with_messages(self, *arguments):
        return runs.run("--duration", 2, "--slice", 0.5, "--messages", self.path, *arguments)

    def test_the_slices_add_up_to_the_totals(self):
        result = self.run_with_messages()
        self.assertEqual(0, result.status)
        seen = messages.read(self.path)
        self.assertEqual(len(runs.rows(result.out)), len(seen))
        last = seen[-1].records
        sums = {name: sum(message.records[name].lasts_count for message in seen
                          if name in message.records) for name in last}
        self.assertEqual({name: record.count for name, record in last.items()}, sums)
        counts = {name: total.count for name, total in self.assert_accounted_for(result.out).items()}
        # A level is no load while the last requests drain.
        self.assertLessEqual(counts.pop("clients.active"), sums.pop("clients.active"))
        self.assertEqual(counts, sums)
        self.assertEqual(runs.requests(result.out)[0], sums["requests.rate"])

    def test_headers_have_no_gap(self):
        self.run_with_messages()
        seen = messages.read(self.path)
        self.assertEqual(list(range(1, len(seen) + 1)), [message.slice_id for message in seen])
        for message in seen:
            self.assertEqual(("kzload", 0.5), (message.name, message.slice_length))
            self.assertEqual(0.5 * message.slice_id, message.elapsed)

    def test_the_level_of_clients_is_reported_once_per_slice(self):
        self.run_with_messages("--clients", 7)
        levels = [message.records["clients.active"] for message in messages.read(self.path)
                  if "clients.active" in message.records]
        self.assertTrue(all(level.lasts_count <= 1 for level in levels))
        self.assertIn(7, [level.lasts_sum for level in levels])

    def test_another_run_is_appended(self):
        self.run_with_messages()
        first = messages.read(self.path)
        self.run_with_messages()
        both = messages.read(self.path)
        self.assertEqual(first, both[:len(first)])
        self.assertEqual(1, both[len(first)].slice_id)

    def test_a_path_that_cannot_be_opened(self):
        self.path = os.path.join(self.path, "below")
        result = self.run_with_messages()
        self.assertEqual(1, result.status)
        self.assert_one_line(result.err, f"cannot open {self.path}: No such file or directory")
        self.assert_accounted_for(result.out)

    def test_a_full_disk(self):
        self.path = "/dev/full"
        result = self.run_with_messages()
        self.assertEqual(1, result.status)
        self.assert_one_line(result.err, "cannot write /dev/full: No space left on device")
        self.assertGreaterEqual(len(runs.rows(result.out)), 4)
        self.assert_accounted_for(result.out)

    def test_a_message_that_does_not_fit_is_left_out_as_a_whole(self):
        self.run_with_messages()
        limit = os.path.getsize(self.path) + 1000

        def limit_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = runs.run("--duration", 2, "--messages", self.path, preexec_fn=limit_size)
        self.assertEqual(1, result.status)
        self.assert_one_line(result.err, f"cannot write {self.path}: File too large")
        self.assertTrue(messages.read(self.path))
        self.assert_accounted_for(result.out)


class Journal(RunTest):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.path = os.path.join(folder.name, "run.kzj")

    def query(self, sql):
        with contextlib.closing(sqlite3.connect(f"file:{self.path}?mode=ro", uri=True)) as journal:
            return journal.execute(sql).fetchall()

    def test_a_run_is_kept_unless_told_otherwise(self):
        result = runs.run("--duration", 1, journal=runs.DEFAULT_JOURNAL, cwd=self.folder)
        self.assertEqual((0, ""), (result.status, result.err))
        (name,) = os.listdir(self.folder)
        self.assertRegex(name, r"^kzload-\d{8}-\d{6}-\d+\.kzj$")
        self.assertTrue(result.out.endswith(
            f"the run is in {name}\nlook at it with: kzstat show {name}\n"), result.out)

    def test_a_run_whose_file_was_removed_is_named_where_it_is(self):
        process = runs.start("--duration", 2, "--slice", 0.2, journal=self.path)
        runs.wait_for_row(process)
        os.remove(self.path)
        result = runs.finish(process)
        self.assertTrue(result.out.endswith(
            f"the run is in {self.path}.recovered-1\n"
            f"look at it with: kzstat show {self.path}.recovered-1\n"), result.out)

    def test_no_journal(self):
        result = runs.run("--duration", 1, cwd=self.folder)
        self.assertEqual([], os.listdir(self.folder))
        self.assertNotIn("the run is in", result.out)

    def test_the_journal_holds_what_the_table_shows(self):
        result = runs.run("--duration", 2, "--slice", 0.5, journal=self.path)
        table = self.assert_accounted_for(result.out)
        kept = self.query("SELECT name, max(count), sum(last_count) FROM statistics"
                          " WHERE name != 'clients.active' GROUP BY name")
        self.assertEqual({name: (total.count,) * 2 for name, total in table.items()
                          if name != "clients.active"},
                         {name: (count, last_count) for name, count, last_count in kept})

    def test_the_journal_holds_the_messages_as_they_were_sent(self):
        path = os.path.join(self.folder, "messages")
        runs.run("--duration", 1, "--slice", 0.5, "--messages", path, journal=self.path)
        kept = subprocess.run([os.environ["KZSTAT"], "export", self.path, "--format", "messages"],
                              check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        with open(path, "rb") as file:
            self.assertEqual(file.read(), kept)
        self.assertGreater(len(list(messages.frames(path))), 1)

    def test_the_facts_of_the_run(self):
        before = time.time()
        runs.run("--duration", 0.5, "--slice", 0.25, journal=self.path)
        ((generator, start, length, host, command_line, end),) = self.query(
            "SELECT generator, start_time, slice_length, host, command_line, end_time FROM runs WHERE number = 0")
        self.assertEqual(("kzload", 0.25, os.uname().nodename), (generator, length, host))
        self.assertTrue(before - 1 < start < end < time.time() + 1, (before, start, end))
        self.assertTrue(command_line.endswith(f"--journal {self.path} --duration 0.5 --slice 0.25"),
                        command_line)

    def test_the_command_line_is_kept_without_user_and_password(self):
        with servers.answering(200) as (url, _):
            secret = url.replace("http://", "http://alice:s3cret@") + "path?x=1"
            runs.run(secret, "--duration", 0.5, "--slice", 0.25, journal=self.path)
        ((command_line,),) = self.query("SELECT command_line FROM runs WHERE number = 0")
        shown = url.replace("http://", "http://***:***@") + "path?x=1"
        self.assertEqual(f"kzload --journal {self.path} {shown} --duration 0.5 --slice 0.25",
                         command_line)
        self.assertEqual(0o600, os.stat(self.path).st_mode & 0o777)

    def test_a_killed_run_keeps_every_slice_that_it_has_shown(self):
        process = runs.start("--duration", 1000, "--slice", 0.2, journal=self.path)
        runs.wait_for_row(process)
        runs.wait_for_row(process)
        process.kill()
        runs.finish(process)
        # A row is shown a moment before its slice is kept.
        self.assertGreaterEqual(len(self.query("SELECT * FROM slices")), 1)
        self.assertEqual([("ok",)], self.query("PRAGMA integrity_check"))
        self.assertEqual([(None,)], self.query("SELECT end_time FROM runs WHERE number = 0"))

    def test_a_path_that_cannot_be_opened(self):
        self.path = os.path.join(self.path, "below")
        result = runs.run("--duration", 1000, "--slice", 1000, journal=self.path)
        self.assertEqual((1, ""), (result.status, result.out))
        self.assert_one_line(result.err, f"cannot open {self.path}: No such file or directory")

    def test_a_run_is_not_overwritten(self):
        runs.run("--duration", 0.5, "--slice", 0.5, journal=self.path)
        before = self.query("SELECT run_id FROM runs WHERE number = 0")
        result = runs.run("--duration", 1000, "--slice", 1000, journal=self.path)
        self.assertEqual((1, ""), (result.status, result.out))
        self.assert_one_line(result.err, f"cannot keep a run in {self.path}: it is in use already;"
                                         " choose another path")
        self.assertEqual(before, self.query("SELECT run_id FROM runs WHERE number = 0"))

    def test_a_pipe_is_no_journal(self):
        os.mkfifo(self.path)
        result = runs.run("--duration", 1000, journal=self.path)
        self.assertEqual((1, ""), (result.status, result.out))
        self.assert_one_line(result.err, f"cannot use {self.path} as a journal: it is a pipe")

    def test_messages_do_not_go_into_the_journal(self):
        os.symlink("run.kzj", os.path.join(self.folder, "link"))
        for name in ("run.kzj", "link", "../" + os.path.basename(self.folder) + "/run.kzj",
                     "run.kzj-wal"):
            with self.subTest(name):
                path = os.path.join(self.folder, name)
                result = runs.run("--duration", 1000, "--messages", path, journal=self.path)
                self.assertEqual((1, ""), (result.status, result.out))
                self.assert_one_line(result.err, f"cannot write {path}: it belongs to the journal")
                self.assertEqual(["link"], os.listdir(self.folder))

    def test_messages_do_not_go_into_a_journal_of_before(self):
        runs.run("--duration", 0.5, "--slice", 0.5, journal=self.path)
        size = os.path.getsize(self.path)
        result = runs.run("--duration", 1000, "--messages", self.path)
        self.assertEqual((1, ""), (result.status, result.out))
        self.assert_one_line(result.err, f"cannot write {self.path}: it is a journal")
        self.assertEqual(size, os.path.getsize(self.path))

    def test_a_journal_that_cannot_grow(self):
        limit = 200000

        def limit_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = runs.run("--duration", 2, "--slice", 0.1, journal=self.path,
                          preexec_fn=limit_size)
        self.assertEqual(1, result.status)
        complaints = result.err.splitlines()
        self.assertEqual(1, sum(line.startswith(f"kzload: cannot write {self.path}: ")
                                for line in complaints), complaints)
        self.assertRegex(complaints[-1], r"^kzload: \d+ of \d+ slices are lost: ")
        self.assertGreaterEqual(len(runs.rows(result.out)), 20)
        self.assert_accounted_for(result.out)


class Signals(RunTest):
    def stopped_by(self, number, **options):
        process = runs.start("--duration", 1000, "--slice", 0.3, **options)
        lines = runs.wait_for_row(process)
        process.send_signal(number)
        result = runs.finish(process)
        return result._replace(out="".join(lines) + result.out)

    def test_a_stopped_run_is_complete(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                result = self.stopped_by(number)
                self.assertEqual((0, ""), (result.status, result.err))
                self.assert_accounted_for(result.out)

    def test_a_terminal_that_hangs_up_leaves_a_whole_run(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "run.kzj")
            result = self.stopped_by(signal.SIGHUP, journal=path)
            self.assert_accounted_for(result.out)
            with contextlib.closing(sqlite3.connect(path)) as journal:
                self.assertEqual([(0, 1)], journal.execute(
                    "SELECT lost_slices, end_time IS NOT NULL FROM runs").fetchall())

    def test_a_hangup_that_is_ignored_from_the_start(self):
        process = runs.start("--duration", 1, "--slice", 0.2, preexec_fn=lambda: signal.signal(
            signal.SIGHUP, signal.SIG_IGN))
        lines = runs.wait_for_row(process)
        process.send_signal(signal.SIGHUP)
        result = runs.finish(process)
        self.assertEqual((0, ""), (result.status, result.err))
        self.assertGreaterEqual(len(runs.rows("".join(lines) + result.out)), 5)

    def test_a_pipe_that_nobody_reads_is_waited_for_until_a_stop(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "pipe")
            os.mkfifo(path)
            process = runs.start("--messages", path)
            with self.assertRaises(subprocess.TimeoutExpired):
                process.wait(0.5)
            process.terminate()
            self.assertEqual(-signal.SIGTERM, runs.finish(process).status)

    def test_the_second_interrupt_ends_the_process(self):
        process = runs.start("--duration", 1000, "--slice", 1000)
        # Nothing comes on standard output before the first slice ends, except this.
        self.assertIn("clients", process.stdout.readline())
        process.send_signal(signal.SIGINT)
        self.assertIn("waiting for the last slice", process.stderr.readline())
        process.send_signal(signal.SIGINT)
        self.assertEqual(-signal.SIGINT, runs.finish(process).status)


class Connections(RunTest):
    def assert_connect_failure(self, err, url):
        self.assert_one_line(err, f"cannot connect to {url}: Connection refused")

    def test_a_server_that_is_not_there_ends_the_run(self):
        with servers.refusing() as url:
            result = runs.run(url, "--duration", 1000, "--clients", 5, "--slice", 0.5)
        self.assertEqual(1, result.status)
        self.assert_connect_failure(result.err, url)
        table = self.assert_accounted_for(result.out)
        failed = table["request.time.failed.connect"].count
        self.assertGreaterEqual(failed, 5)
        self.assertEqual(failed, runs.counted(table, "reasons.", ".connect"))
        self.assertNotIn("request.time", table)
        self.assertEqual(failed, sum(int(row.errors) for row in runs.rows(result.out)))

    def test_a_host_without_an_address(self):
        result = runs.run("http://nowhere.invalid/", "--duration", 1000, "--clients", 2)
        self.assertEqual(1, result.status)
        self.assert_one_line(result.err, "cannot connect to http://nowhere.invalid/: ")
        self.assert_accounted_for(result.out)

    def test_a_server_of_ones_own(self):
        with servers.answering(200, 200, 302, 404, 500) as (url, answered):
            result = runs.run(url + "path?x=1", "--duration", 1, "--clients", 5)
        self.assertEqual((0, ""), (result.status, result.err))
        table = self.assert_accounted_for(result.out)
        self.assertEqual(answered.total(), runs.requests(result.out)[0])
        for status, name in ((200, "2xx"), (302, "3xx"), (404, "4xx"), (500, "5xx")):
            self.assertGreater(answered[status], 0)
            self.assertEqual(answered[status], table["responses." + name].count)
        self.assertEqual(answered[500], table["reasons.GET /path.http-500"].count)
        self.assertEqual(answered[200] + answered[302], table["GET /path.time"].count)
        self.assertEqual(answered[404] + answered[500], table["GET /path.time.failed"].count)
        self.assertEqual([], [name for name in table if "login" in name or "x=1" in name])
        self.assertEqual(answered[404] + answered[500],
                         sum(int(row.errors) for row in runs.rows(result.out)))

    def test_a_name_for_the_requests(self):
        with servers.answering(200) as (url, answered):
            result = runs.run(url, "--name", "health check", "--duration", 0.5, "--slice", 0.5)
        self.assertEqual((0, ""), (result.status, result.err))
        table = self.assert_accounted_for(result.out)
        self.assertEqual(answered[200], table["health check.time"].count)
        self.assertEqual([], [name for name in table if "GET" in name])

    def test_errors_do_not_make_the_mean_better(self):
        with servers.answering(200, 500, delay=0.05, failing_delay=0) as (url, _):
            table = runs.totals(runs.run(url, "--duration", 1, "--clients", 3).out)
        self.assertGreaterEqual(table["request.time"].min, 50)
        self.assertLess(table["request.time.failed"].p50, 50)

    def test_a_server_that_dies_during_the_run(self):
        with servers.killable() as (url, server):
            process = runs.start(url, "--duration", 2, "--slice", 0.5, "--clients", 5)
            lines = runs.wait_for_row(process)
            server.kill()
            result = runs.finish(process)
        out = "".join(lines) + result.out
        self.assertEqual(1, result.status)
        self.assert_connect_failure(result.err, url)
        table = self.assert_accounted_for(out)
        self.assertGreater(table["responses.2xx"].count, 0)
        self.assertGreater(table["request.time.failed.connect"].count, 0)
        self.assertGreaterEqual(float(runs.rows(out)[-1].elapsed), 2)

    def test_requests_without_an_answer_are_cut_off_at_the_end(self):
        with servers.silent() as url:
            result = runs.run(url, "--duration", 0.5, "--slice", 0.5, "--clients", 5)
        self.assertEqual(1, result.status)
        self.assert_one_line(result.err, f"no request succeeded; is {url} the right URL?")
        table = self.assert_accounted_for(result.out)
        self.assertEqual(5, runs.cut_off(result.out))
        self.assertNotIn("request.time", table)
        self.assertEqual(0, sum(int(row.errors) for row in runs.rows(result.out)))
        self.assertEqual(5, table["request.time.running"].max)
        self.assertGreater(table["request.time.oldest"].max, 0)

    def test_a_run_fails_where_every_request_does(self):
        with servers.answering(500) as (url, _):
            result = runs.run(url, "--duration", 0.3, "--slice", 0.3, "--clients", 2)
        self.assertEqual(1, result.status)
        self.assert_one_line(result.err, f"no request succeeded; is {url} the right URL?")

    def test_an_interim_answer_and_trailers_are_no_error(self):
        def answer(connection):
            connection.sendall(b"HTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n" + servers.OK +
                               b"Transfer-Encoding: chunked\r\nTrailer: T\r\n\r\n"
                               b"5\r\nhello\r\n0\r\nT: 1\r\n\r\n")

        with servers.hostile(answer) as url:
            result = runs.run(url, "--duration", 0.5, "--slice", 0.5, "--clients", 3)
        self.assertEqual((0, ""), (result.status, result.err))
        table = self.assert_accounted_for(result.out)
        self.assertEqual(runs.requests(result.out)[0], table["responses.2xx"].count)

    def test_every_request_that_the_server_dropped_is_an_error(self):
        with servers.dropping(every=7) as (url, counter):
            result = runs.run(url, "--duration", 1, "--slice", 0.5, "--clients", 5,
                              "--think-time", 5)
        self.assertEqual((0, ""), (result.status, result.err))
        table = self.assert_accounted_for(result.out)
        self.assertGreater(counter["dropped"], 5)
        self.assertEqual(counter["requests"], runs.requests(result.out)[0])
        self.assertEqual(counter["dropped"], table["request.time.failed.closed"].count)
        self.assertEqual(counter["dropped"], runs.counted(table, "reasons.", ".closed"))

    def test_hostile_servers_neither_hold_up_a_run_nor_make_it_lose_a_request(self):
        def load(answer):
            with servers.hostile(answer) as url:
                return runs.run(url, "--duration", 0.5, "--slice", 0.5, "--clients", 3)

        with concurrent.futures.ThreadPoolExecutor(len(servers.HOSTILE)) as pool:
            results = dict(zip(servers.HOSTILE, pool.map(load, servers.HOSTILE.values())))
        for name, result in results.items():
            with self.subTest(name):
                self.assertGreaterEqual(runs.requests(result.out)[0], 1)
                table = self.assert_accounted_for(result.out)
                if name != "redirects to itself":
                    self.assertEqual(1, result.status, result.out)
                    self.assert_one_line(result.err, "no request succeeded")
                    self.assertNotIn("responses.2xx", table)
                # Two seconds are left to requests under way, and the slice is waited for.
                self.assertLess(float(runs.rows(result.out)[-1].elapsed), 60)

    def test_the_demo_server_listens_on_the_loopback_address_only(self):
        process = runs.start("--duration", 1000, "--slice", 0.3)
        port = "".join(runs.wait_for_row(process)).split("http://127.0.0.1:")[1].split()[0]
        # Fields: number, local address, remote address, state. 0A is "listens".
        listening = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as file:
                listening += [line.split()[1] for line in file.readlines()[1:]
                              if line.split()[3] == "0A"]
        process.send_signal(signal.SIGINT)
        runs.finish(process)
        self.assertEqual([f"0100007F:{int(port):04X}"],
                         [address for address in listening
                          if address.endswith(f":{int(port):04X}")])

    def test_a_proxy_of_the_environment_is_not_used(self):
        with servers.refusing() as nobody:
            result = runs.run("--duration", 0.5, "--slice", 0.5,
                              env={**os.environ, "http_proxy": nobody, "all_proxy": nobody})
        self.assertEqual((0, ""), (result.status, result.err))


class OpenFiles(RunTest):
    def limited(self, files, *arguments, **options):
        """A run in a session that allows `files` open files, also if asked for more."""
        return runs.run(*arguments, **options, preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_NOFILE, (files, files)))

    def test_too_few_for_the_clients_are_named_before_the_load(self):
        with tempfile.TemporaryDirectory() as folder, servers.answering(200) as (url, answered):
            journal = os.path.join(folder, "run.kzj")
            result = self.limited(64, url, "--clients", 500, journal=journal)
            self.assertFalse(os.path.exists(journal))
        self.assertEqual((1, ""), (result.status, result.out))
        self.assert_one_line(result.err, "500 clients need 540 open files, and the limit is 64; "
                                         "raise it (ulimit -n) or ask for fewer --clients")
        self.assertEqual(0, answered.total())

    def test_more_are_needed_where_all_clients_look_up_the_host(self):
        result = self.limited(2039, "http://host.invalid/", "--clients", 500)
        self.assertEqual((1, ""), (result.status, result.out))
        self.assert_one_line(result.err, "500 clients need 2040 open files")

    def test_no_more_are_needed_where_the_host_is_an_address(self):
        for host in ("127.0.0.1", "[::1]", "localhost"):
            result = self.limited(539, f"http://{host}:9/", "--clients", 500)
            self.assert_one_line(result.err, "500 clients need 540 open files")

    def test_the_demo_server_needs_as_many(self):
        result = self.limited(1024, "--clients", 500)
        self.assertEqual((1, ""), (result.status, result.out))
        self.assert_one_line(result.err, "500 clients need 1040 open files")

    def test_as_many_as_are_said_to_be_needed_are_enough(self):
        with servers.answering(200) as (url, _):
            result = self.limited(140, url, "--clients", 100, "--duration", 1, "--slice", 0.5)
        self.assertEqual((0, ""), (result.status, result.err))
        table = self.assert_accounted_for(result.out)
        self.assertNotIn("request.time.failed", table)


class Output(RunTest):
    def test_standard_output_on_a_full_disk(self):
        with open("/dev/full", "w") as full:
            result = runs.run("--duration", 1, stdout=full)
        self.assertEqual(1, result.status)
        self.assert_one_line(result.err, "cannot write to standard output: No space left")

    def test_a_reader_that_goes_away(self):
        process = runs.start("--duration", 1, "--slice", 0.3)
        process.stdout.readline()
        process.stdout.close()
        err = process.stderr.read()
        process.stderr.close()
        self.assertEqual(1, process.wait(timeout=runs.TIMEOUT))
        self.assert_one_line(err, "cannot write to standard output: Broken pipe")


if __name__ == "__main__":
    unittest.main()
