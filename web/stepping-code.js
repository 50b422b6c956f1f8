// The page's code for stepping, fetched at the first Step
// (program-controls.js): its modules, each named here once, and what they
// export, as the global object steppingCode.
export * from './values.js';
export * from './snapshot.js';
export * from './memory-panel.js';
export * from './memory-picture.js';
export * from './stops-list.js';
export * from './stepper.js';
export * from './stop-link.js';
export * from './stop-navigation.js';
export * from './faults.js';
export * from './line-effect.js';
