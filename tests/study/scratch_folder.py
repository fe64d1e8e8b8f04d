"""A test case that works in a scratch folder of its own, removed after each test."""

import os
import tempfile
import unittest


class ScratchFolderTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)
