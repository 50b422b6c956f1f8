// The bytes a stop is about, read from the program's memory at that stop:
// each with its address, its bytes in hex (lowest address first) and their
// value as a 16-bit integer; bytes changed since the stop before are marked,
// and said to screen readers. What is known of no memory is said in notes.
'use strict';

const hex = (value, digits) => value.toString(16).toUpperCase().padStart(digits, '0');
const bytesText = (bytes) => [...bytes].map((byte) => hex(byte, 2)).join(' ');
const int16 = (bytes) => (bytes.length === 2 ? new DataView(bytes.buffer, bytes.byteOffset).getInt16(0, true) : null);

class MemoryPanel {
  constructor(container) {
    this.table = document.createElement('table');
    this.table.className = 'memory';
    const caption = document.createElement('caption');
    caption.textContent = 'Memory at this stop';
    const head = document.createElement('thead');
    head.innerHTML = '<tr><th scope="col">What</th><th scope="col">Address</th><th scope="col">Bytes</th>' +
      '<th scope="col">Value</th></tr>';
    this.body = document.createElement('tbody');
    this.table.append(caption, head, this.body);
    this.notes = document.createElement('ul');
    this.notes.className = 'memory-notes';
    this.changes = document.createElement('p');
    this.changes.className = 'visually-hidden';
    this.changes.setAttribute('aria-live', 'polite');
    container.append(this.table, this.notes, this.changes);
  }

  // rows: { name, address, bytes, changed: [indices of changed bytes] };
  // notes: texts. `announce`: whether to say the changes (not when looking back).
  show({ rows, notes }, announce) {
    this.body.replaceChildren(...rows.map((row) => {
      const tr = document.createElement('tr');
      tr.dataset.address = hex(row.address, 8);
      tr.dataset.bytes = bytesText(row.bytes);
      const what = document.createElement('th');
      what.scope = 'row';
      what.textContent = row.name;
      const address = document.createElement('td');
      address.textContent = hex(row.address, 8);
      const bytes = document.createElement('td');
      [...row.bytes].forEach((byte, index) => {
        const cell = document.createElement(row.changed.includes(index) ? 'mark' : 'span');
        cell.textContent = hex(byte, 2);
        if (index > 0) bytes.append(' ');
        bytes.append(cell);
      });
      const value = document.createElement('td');
      value.textContent = String(int16(row.bytes) ?? '');
      tr.append(what, address, bytes, value);
      return tr;
    }));
    this.notes.replaceChildren(...notes.map((note) => {
      const item = document.createElement('li');
      item.textContent = note;
      return item;
    }));
    const changed = rows.filter((row) => row.changed.length > 0)
      .map((row) => `${row.name} now ${bytesText(row.bytes)}`);
    if (announce) this.changes.textContent = changed.length > 0 ? `Changed: ${changed.join('; ')}.` : '';
  }

  clear() {
    this.body.replaceChildren();
    this.notes.replaceChildren();
    this.changes.textContent = '';
  }
}
