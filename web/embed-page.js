// The embed page (embed.html): one program of the list, named by the
// address as the page names a stop or an exercise (#kestrune,
// #kestrune-stop-31-fill, #moravane-predict), shown whole in a frame with
// nothing of the others. The other programs' sections are taken away before
// the page sets its programs up (page.js, in page-code.js, which embed.html
// loads after this); an address that names no program shows the first.

export const EmbedPage = {
  // The program the address names: the name at its start.
  named(hash, names) {
    const name = /^#([a-z]+)(?:-|$)/.exec(hash)?.[1];
    return names.includes(name) ? name : names[0];
  },

  keepOne() {
    const sections = [...document.querySelectorAll('section[data-program]')];
    const kept = EmbedPage.named(window.location.hash, sections.map((section) => section.dataset.program));
    for (const section of sections) if (section.dataset.program !== kept) section.remove();
    const section = document.querySelector('section[data-program]');
    if (!section) return;
    const title = `${section.dataset.title}, stepped in the browser`;
    document.title = title;
    document.querySelector('h1').textContent = title;
  },
};

EmbedPage.keepOne();
