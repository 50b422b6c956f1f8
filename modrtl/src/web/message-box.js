// modrtl's page side: a program that starts without a console, on a desktop
// of its own where kernel32's console window (console-window.js) opens, and
// the message box of a run-time error. Beside alert.cpp, whose EM_JS
// function calls, on the module's options:
//   Module.alertUser(message): the message (a string) shown above the
//     desktop as an alert, until the next run.
// The section's layer place becomes the desktop (id <program>-desktop), the
// program's hints in it; the alert (id <program>-alert) comes before it.
// A program that never frees its console leaves no window behind.
'use strict';

(window.layerHosts ||= {}).modrtl = ({ program, name, place, waitFor }) => {
  const desktop = place;
  desktop.classList.add('desktop');
  desktop.id = `${program}-desktop`;
  const alert = document.createElement('p');
  alert.className = 'alert';
  alert.id = `${program}-alert`;
  alert.setAttribute('role', 'alert');
  alert.hidden = true;
  desktop.before(alert);
  const console = window.layerParts.consoleWindow({ program, name, desktop, waitFor });

  return {
    area: desktop,
    output: desktop,
    input: console.input,
    waitingFor: 'Enter: type in its console, then press Enter',
    start({ stepping }) {
      alert.hidden = true;
      alert.textContent = '';
      console.takesKeyboard(!stepping);
    },
    // Run from a stop: the console, once it opens, takes the keyboard as after a plain Run.
    runsFree() { console.takesKeyboard(true); },
    hooks: () => ({
      consoleHost: console.host,
      settled: console.settled,
      alertUser: (message) => {
        alert.textContent = message;
        alert.hidden = false;
      },
    }),
    ended: console.close,
  };
};
