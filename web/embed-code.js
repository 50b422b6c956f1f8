// The embed page's own code (embed.html loads it before page-code.js): its
// module, named here once, and what it exports, as the global object
// embedCode. It keeps the one program the address names.
export * from './embed-page.js';
