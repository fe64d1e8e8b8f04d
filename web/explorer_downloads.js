// The explorer page's downloads: the current contest's series and the run's events so far, as
// CSV. The program makes each file at its next wait, between frames, with the lab's own rows,
// and hands it back through save().
Module.explorerDownloads = (function () {
  "use strict";
  var ui = Module.explorerUi;

  var note = document.getElementById("download-note");

  function save(name, bytes) {
    note.textContent = "";
    ui.downloadBlob(name, new Blob([bytes], { type: "text/csv" }));
  }

  [["download-series", "download_series"],
   ["download-events", "download_events"]].forEach(function (button) {
    document.getElementById(button[0]).addEventListener("click", function (event) {
      if (event.detail > 0) event.currentTarget.blur();
      // The program runs the seed again to make the file, which holds the page for a moment
      // in a long run: the note is shown first.
      note.textContent = "Making the file: running the seed again up to this frame\u2026";
      requestAnimationFrame(function () {
        setTimeout(function () { ui.send(button[1]); }, 0);
      });
    });
  });

  return { save: save };
})();
