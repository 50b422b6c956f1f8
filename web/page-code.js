// The page's code loaded with the page (index.html): its modules, each named
// here once, and what they export, as the global object pageCode. page.js
// sets the page up.
export * from './line-discipline.js';
export * from './terminal.js';
export * from './source-view.js';
export * from './stop-address.js';
export * from './traps.js';
export * from './input-record.js';
export * from './program-controls.js';
export * from './exercise-switch.js';
export * from './page.js';
